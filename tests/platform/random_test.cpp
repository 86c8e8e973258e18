// The production random source: ranges, spread, seeding, and the Draws handle's two paths.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <vector>

#include "platform/random.h"

namespace {

// One half-open range: a can be drawn and b can't, so {0, 2} yields 0 or 1.
struct IntCase {
  int a, b;
};

class RangeBounds : public ::testing::TestWithParam<IntCase> {};

TEST_P(RangeBounds, StaysInsideAndReachesBothEnds) {
  const auto [a, b] = GetParam();
  qf::DefaultRandom r(42);
  // The subtraction is done in long long because INT_MAX - INT_MIN overflows an int. Both ends are
  // demanded only of spans up to 64 values: there 20,000 draws practically can't miss one, while
  // in a span such as 142000 to 2785000 a miss is normal.
  const bool narrow = (long long)b - a <= 64;
  bool sawLow = false, sawHigh = false;
  for (int i = 0; i < 20000; ++i) {
    const int v = r.Range(a, b);
    ASSERT_GE(v, a);
    ASSERT_LT(v, b);
    sawLow |= v == a;
    sawHigh |= v == b - 1;
  }
  if (narrow) {
    EXPECT_TRUE(sawLow);
    EXPECT_TRUE(sawHigh);
  }
}

INSTANTIATE_TEST_SUITE_P(Spans, RangeBounds,
                         ::testing::Values(IntCase{0, 2}, IntCase{1, 100}, IntCase{-500, 500}, IntCase{-30000, 30000},
                                           IntCase{142000, 2785000}, IntCase{INT_MIN, INT_MAX},
                                           IntCase{INT_MAX - 3, INT_MAX}));

// With nothing to choose from, the result is the first argument, even when the second is smaller:
// Range(1000, 999) gives 1000.
TEST(DefaultRandom, EmptyOrReversedRangeGivesTheLowerBound) {
  qf::DefaultRandom r(1);
  EXPECT_EQ(r.Range(5, 5), 5);
  EXPECT_EQ(r.Range(1000, 999), 1000);
  EXPECT_EQ(r.Range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(DefaultRandom, RealsStayInsideTheClosedRange) {
  qf::DefaultRandom r(3);
  for (auto [a, b] : std::array<std::pair<float, float>, 3>{{{0.0f, 100.0f}, {0.03f, 0.12f}, {-5.0f, -4.0f}}}) {
    for (int i = 0; i < 20000; ++i) {
      const float v = r.RangeF(a, b);
      ASSERT_GE(v, a);
      // Unlike whole numbers, reals may equal the upper bound, so this check is not strict.
      ASSERT_LE(v, b);
    }
  }
  EXPECT_EQ(r.RangeF(2.5f, 2.5f), 2.5f);
}

// A chi-square test over ten cells: 200,000 draws from a sound source stay far below the
// 0.1% critical value (27.9 for nine degrees of freedom) for any seed but a freak.
TEST(DefaultRandom, WholeNumbersAreEvenlySpread) {
  for (std::uint64_t seed : {1ull, 2ull, 20240601ull}) {
    qf::DefaultRandom r(seed);
    std::array<int, 10> cells{};
    const int n = 200000;
    for (int i = 0; i < n; ++i) ++cells[std::size_t(r.Range(0, 10))];
    double chi = 0;
    // Each cell expects 20,000 draws. A cell holding 20,200 adds 200 * 200 / 20,000 = 2 to the
    // sum.
    for (int c : cells) chi += (c - n / 10.0) * (c - n / 10.0) / (n / 10.0);
    EXPECT_LT(chi, 27.9) << "seed " << seed;
  }
}

TEST(DefaultRandom, SameSeedSameSequenceNearbySeedsDiffer) {
  qf::DefaultRandom a(7), b(7), c(8);
  int same = 0;
  for (int i = 0; i < 1000; ++i) {
    const int x = a.Range(0, 1 << 30);
    EXPECT_EQ(x, b.Range(0, 1 << 30));
    // Two unrelated sequences agree on a draw about once in 2^30, so even a handful of matches in
    // 1,000 would show that nearby seeds are correlated.
    same += x == c.Range(0, 1 << 30);
  }
  EXPECT_LT(same, 5);
}

// Counts the calls that reach it through the interface.
class CountingSource final : public qf::Random {
 public:
  // Returning the lower bound makes the result predictable, so a test can tell that the value came
  // from here.
  int Range(int a, int) override {
    ++calls;
    return a;
  }
  float RangeF(float a, float) override {
    ++calls;
    return a;
  }
  int calls = 0;
};

TEST(Draws, ProductionSourceGivesTheSameSequenceAsItsInterface) {
  // Equal seeds keep the two generators in step only while both are drawn from equally often and
  // in the same order. If one path used up an extra number, the later comparisons would fail too.
  qf::DefaultRandom direct(11), viaHandle(11);
  qf::Random& seam = direct;
  const qf::Draws draws(&viaHandle);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(seam.Range(-30000, 30000), draws.Range(-30000, 30000));
    ASSERT_EQ(seam.RangeF(0.03f, 0.12f), draws.RangeF(0.03f, 0.12f));
    ASSERT_EQ(seam.Range(1, 100), draws.With([](auto& g) { return g.Range(1, 100); }));
  }
}

TEST(Draws, OtherSourcesAreCalledThroughTheInterface) {
  CountingSource source;
  const qf::Draws draws(&source);
  EXPECT_EQ(draws.Range(3, 9), 3);
  EXPECT_EQ(draws.RangeF(0.5f, 1.0f), 0.5f);
  EXPECT_EQ(draws.With([](auto& g) { return g.Range(4, 8); }), 4);
  // Range, RangeF and With each made one call, so none of them bypassed the interface.
  EXPECT_EQ(source.calls, 3);
  EXPECT_EQ(&draws.source(), &source);
}

}  // namespace
