// Wall-clock time as Unix seconds and milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace qf::server {

inline std::int64_t UnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::int64_t UnixMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The UTC day number that the daily ad limit counts in.
inline std::int64_t UtcDay(std::int64_t unixSeconds) { return unixSeconds / 86400; }

}  // namespace qf::server
