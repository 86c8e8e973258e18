// The game's one shared random source.
#pragma once

#include <cstdint>
#include <memory>
#include <random>

namespace qf {

class Random {
 public:
  virtual ~Random() = default;
  // Whole number in [a, b); a alone when b <= a.
  virtual int Range(int a, int b) = 0;
  // Real number in [a, b], both ends possible.
  virtual float RangeF(float a, float b) = 0;
};

// Production source: one generator seeded once (by the platform from the OS, or by a tool).
class DefaultRandom final : public Random {
 public:
  DefaultRandom();                          // seeded from std::random_device
  explicit DefaultRandom(std::uint64_t seed);
  int Range(int a, int b) override;
  float RangeF(float a, float b) override;
  void Seed(std::uint64_t seed);

 private:
  std::uint64_t Next();
  std::uint64_t s_[4];
};

}  // namespace qf
