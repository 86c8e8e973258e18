// The window's compiled-in resources: pictures (":/images/...") and text tables (":/i18/...").
#pragma once

#include <string>

namespace qf::ui {

// Registers the resources of the static library; call once before the first picture is drawn.
void InitResources();

// The two text tables, read from the resources.
std::string TextTableEn();
std::string TextTableChs();

}  // namespace qf::ui
