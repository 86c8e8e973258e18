// Seeding of the generator behind the shared random source.
#include "platform/random.h"

#include <random>

namespace qf {
namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

DefaultRandom::DefaultRandom() {
  std::random_device rd;
  std::uint64_t seed = (std::uint64_t(rd()) << 32) ^ rd();
  Seed(seed);
}

void DefaultRandom::Seed(std::uint64_t seed) {
  state_ = SplitMix(seed);  // spreads nearby seeds apart
}

}  // namespace qf
