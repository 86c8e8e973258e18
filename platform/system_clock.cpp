/*
 * Reads the wall clock as whole Unix seconds, dropping the fraction.
 */
#include <chrono>

#include "platform/clock.h"

namespace qf {

std::int64_t SystemClock::NowUnixSeconds() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace qf
