// Wall-clock time.
#pragma once

#include <cstdint>

namespace qf {

// An interface, so code that needs the time can run on a source other than SystemClock.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowUnixSeconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t NowUnixSeconds() const override;
};

}  // namespace qf
