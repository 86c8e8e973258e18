// The game's one shared random source.
#pragma once

#include <cstdint>

namespace qf {

class Random {
 public:
  virtual ~Random() = default;
  // Whole number in [a, b); a alone when b <= a.
  virtual int Range(int a, int b) = 0;
  // Real number in [a, b], both ends possible.
  virtual float RangeF(float a, float b) = 0;
};

// Production source: a wyrand generator (a 64-bit Weyl sequence folded through one 128-bit
// product), seeded once by the platform from the OS or by a tool. Its period is 2^64, it is reported to
// pass BigCrush and PractRand, and one step costs an addition and a multiplication. The draws are
// defined here so that callers holding the concrete type inline them: a day step makes dozens of
// draws and a designer's batch of whole lives makes about a billion.
class DefaultRandom final : public Random {
 public:
  DefaultRandom();  // seeded from std::random_device
  explicit DefaultRandom(std::uint64_t seed) { Seed(seed); }
  void Seed(std::uint64_t seed);

  int Range(int a, int b) override {
    if (b <= a) return a;
    const std::uint64_t span = std::uint64_t(std::int64_t(b) - std::int64_t(a));
    return int(std::int64_t(a) + std::int64_t(Bounded(span)));
  }

  float RangeF(float a, float b) override {
    // 2^24 + 1 equally likely steps over [0, 1], so both ends can occur.
    const float t = float(std::int32_t(Bounded((1u << 24) + 1))) / float(1u << 24);
    float v = a + (b - a) * t;
    if (v > b) v = b;
    if (v < a) v = a;
    return v;
  }

 private:
  __extension__ typedef unsigned __int128 U128;

  std::uint64_t Next() {
    state_ += 0xa0761d6478bd642full;
    const U128 m = (U128)state_ * (state_ ^ 0xe7037ed1a0b428dbull);
    return std::uint64_t(m >> 64) ^ std::uint64_t(m);
  }

  // Lemire's nearly divisionless bounded draw: unbiased, a division only on the rare rejection.
  std::uint64_t Bounded(std::uint64_t span) {
    U128 m = (U128)Next() * span;
    std::uint64_t low = std::uint64_t(m);
    if (low < span) [[unlikely]] {
      const std::uint64_t threshold = (0 - span) % span;
      while (low < threshold) {
        m = (U128)Next() * span;
        low = std::uint64_t(m);
      }
    }
    return std::uint64_t(m >> 64);
  }

  std::uint64_t state_ = 0;
};

// How the game's own code draws from the shared source: straight into the production generator when
// that is the source in use, through the interface otherwise (scripted sources in tests, wrappers).
// Either way the same draws come out in the same order.
class Draws {
 public:
  explicit Draws(Random* source) : source_(source), production_(dynamic_cast<DefaultRandom*>(source)) {}

  int Range(int a, int b) const { return production_ ? production_->Range(a, b) : source_->Range(a, b); }
  float RangeF(float a, float b) const { return production_ ? production_->RangeF(a, b) : source_->RangeF(a, b); }
  Random& source() const { return *source_; }
  // Runs f on the generator itself, so a routine making several draws in a row can keep its
  // state in registers: f(DefaultRandom&) for the production source, f(Random&) otherwise.
  template <typename F>
  decltype(auto) With(F&& f) const {
    return production_ ? f(*production_) : f(*source_);
  }

 private:
  Random* source_ = nullptr;
  DefaultRandom* production_ = nullptr;
};

}  // namespace qf
