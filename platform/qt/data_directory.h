// The per-user persistent data directory on Qt.
#pragma once

#include <string>

namespace qf {

// QStandardPaths' application data location (for example ~/.local/share/qingfeng), created with
// owner-only access if it is missing. Empty when no location can be found or made.
std::string AppDataDirectory();

// Makes `path` (and its parents) if missing; new directories get mode 0700.
bool EnsureDirectory(const std::string& path);

}  // namespace qf
