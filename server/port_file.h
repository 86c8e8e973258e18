// Announcing a bound port to scripts and tests: the number in a file, replaced atomically.
#pragma once

#include <cstdio>
#include <string>

namespace qf::server {

inline void WritePortFile(const std::string& path, unsigned short port) {
  const std::string tmp = path + ".tmp";
  if (std::FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f, "%u\n", static_cast<unsigned>(port));
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
  }
}

}  // namespace qf::server
