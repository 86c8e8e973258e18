// Reals in the files: the shortest exact text, always with a decimal point.
#include "persistence/real_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <bit>
#include <cstring>
#include <random>

namespace qf {
namespace {

// Checks RealText from three sides: a table of fixed texts, the values JSON has no number for, and
// a large sample of random bit patterns. Finite values are read back with strtof and must give the
// same float.
TEST(RealTextTest, Table) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.6f, "0.6"},
      {1.0f, "1.0"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {0.7f, "0.7"},
      {0.061f, "0.061"},
      {0.0001f, "0.0001"},
      {16000.0f, "16000.0"},
      {-3.5f, "-3.5"},
      {1e20f, "1.0e+20"},
      {1e-10f, "1.0e-10"},
      {3.4028235e38f, "3.4028235e+38"},
      {123456792.0f, "123456792.0"},
      {1.17549435e-38f, "1.1754944e-38"},
      {1e-45f, "1.0e-45"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealText(c.value), c.text);
    float back = std::strtof(c.text, nullptr);
    // Bits are compared because == takes -0.0 and 0.0 for equal and would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(c.value))
        << c.text << " does not read back";
  }
}

TEST(RealTextTest, NonFiniteValuesAreWrittenAsReadableNumbers) {
  // Infinities become the largest finite float with their sign, and NaN becomes zero.
  EXPECT_EQ(RealText(INFINITY), "3.4028235e+38");
  EXPECT_EQ(RealText(-INFINITY), "-3.4028235e+38");
  EXPECT_EQ(RealText(NAN), "0.0");
}

TEST(RealTextTest, RandomBitPatternsReadBackExactly) {
  // The fixed seed repeats the same patterns on every run.
  std::mt19937 gen(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = gen();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Infinities and NaNs do not read back by design.
    if (!std::isfinite(v)) continue;
    const std::string t = RealText(v);
    ASSERT_NE(t.find('.'), std::string::npos) << t;
    const float back = std::strtof(t.c_str(), nullptr);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(v)) << t << " for bits " << bits;
  }
}

}  // namespace
}  // namespace qf
