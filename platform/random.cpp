// xoshiro256** generator behind the shared random source.
#include "platform/random.h"

#include <bit>
#include <cmath>

namespace qf {
namespace {
__extension__ typedef unsigned __int128 U128;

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

DefaultRandom::DefaultRandom(std::uint64_t seed) { Seed(seed); }

void DefaultRandom::Seed(std::uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

std::uint64_t DefaultRandom::Next() {
  const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = std::rotl(s_[3], 45);
  return result;
}

namespace {
// Lemire's nearly divisionless bounded draw: unbiased, a division only on the rare rejection.
template <typename Next>
std::uint64_t Bounded(std::uint64_t span, Next&& next) {
  U128 m = (U128)next() * span;
  std::uint64_t low = std::uint64_t(m);
  if (low < span) {
    const std::uint64_t threshold = (0 - span) % span;
    while (low < threshold) {
      m = (U128)next() * span;
      low = std::uint64_t(m);
    }
  }
  return std::uint64_t(m >> 64);
}
}  // namespace

int DefaultRandom::Range(int a, int b) {
  if (b <= a) return a;
  const std::uint64_t span = std::uint64_t(std::int64_t(b) - std::int64_t(a));
  return int(std::int64_t(a) + std::int64_t(Bounded(span, [this] { return Next(); })));
}

float DefaultRandom::RangeF(float a, float b) {
  // 2^24 + 1 equally likely steps over [0, 1], so both ends can occur.
  const std::uint64_t k = Bounded((1u << 24) + 1, [this] { return Next(); });
  const float t = float(k) / float(1u << 24);
  float v = a + (b - a) * t;
  if (v > b) v = b;
  if (v < a) v = a;
  return v;
}

}  // namespace qf
