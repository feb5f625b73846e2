#pragma once
// Randomness of the virtual receivers as pure functions of a seed and a few
// keys: the sky at a given second is the same however the simulation got
// there, so a test that jumps hours ahead sees what a slow run would have.

#include <cstdint>
#include <initializer_list>

namespace qor32::sim {

constexpr std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

constexpr std::uint64_t Hash(std::uint64_t seed, std::initializer_list<std::int64_t> keys) {
  std::uint64_t h = Mix(seed);
  for (std::int64_t key : keys) h = Mix(h ^ static_cast<std::uint64_t>(key));
  return h;
}

// Uniform in [0, 1).
constexpr double Unit(std::uint64_t seed, std::initializer_list<std::int64_t> keys) {
  return static_cast<double>(Hash(seed, keys) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [low, high).
constexpr double Between(double low, double high, std::uint64_t seed,
                         std::initializer_list<std::int64_t> keys) {
  return low + (high - low) * Unit(seed, keys);
}

// A stream for what has no time key (the bytes a fault corrupts).
class CSimRandom {
 public:
  explicit CSimRandom(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() { return Mix(state_++); }
  double NextUnit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

 private:
  std::uint64_t state_;
};

}  // namespace qor32::sim
