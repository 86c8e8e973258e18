// Saturating conversions and sums: game amounts never overflow and no NaN or infinity is stored.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qf {

// Real → int, truncated toward zero; out-of-range values saturate, NaN gives 0.
inline int TruncToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}
inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

inline int SatInt(std::int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

inline int SatAdd(int a, std::int64_t b) { return SatInt(std::int64_t(a) + b); }
inline int SatSub(int a, std::int64_t b) { return SatInt(std::int64_t(a) - b); }

// Keeps a real finite: infinities become the largest finite value of their sign; NaN keeps `fallback`.
inline float Finite(float v, float fallback = 0.0f) {
  if (std::isnan(v)) return fallback;
  if (v == INFINITY) return FLT_MAX;
  if (v == -INFINITY) return -FLT_MAX;
  return v;
}

}  // namespace qf
