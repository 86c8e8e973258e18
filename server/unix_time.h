// Wall-clock time as Unix seconds and milliseconds, and the clock the services read it through.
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

// The services' source of the time; tests hand them a clock they move by hand.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMillis() const = 0;
  std::int64_t NowSeconds() const {
    const std::int64_t ms = NowMillis();
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  }
};

class WallClock final : public Clock {
 public:
  std::int64_t NowMillis() const override { return UnixMillis(); }
};

inline const Clock& SystemClock() {
  static const WallClock clock;
  return clock;
}

// The UTC day number that the daily ad limit counts in.
inline std::int64_t UtcDay(std::int64_t unixSeconds) { return unixSeconds / 86400; }

}  // namespace qf::server
