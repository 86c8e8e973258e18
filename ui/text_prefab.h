// TextPrefab: gives a static label the game font and, when it has a key, its text from the tables.
#pragma once

#include <string>

class QWidget;

namespace qf::ui {

// The game font "Fonts/SYRH" is the Noto Sans CJK SC family for both languages.
inline constexpr const char* kGameFontResource = "Fonts/SYRH";

// For a QLabel or a button: only when the language is 1 or 2, set the game font (keeping size and
// weight) and, if `localKey` is not empty, the text of that key. Otherwise the label is untouched.
void ApplyTextPrefab(QWidget* label, const std::string& localKey);

}  // namespace qf::ui
