// The operator's commands of the same executable: `qingfeng-server admin ...` and `backup FILE`.
#pragma once

#include <string>
#include <vector>

namespace qf::server {

// The arguments after "admin" / "backup"; gives the process exit status.
int RunAdmin(const std::vector<std::string>& args);
int RunBackup(const std::vector<std::string>& args);

std::string AdminHelp();

}  // namespace qf::server
