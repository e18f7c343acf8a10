#include "demo/pseudo_random.h"

#include <cmath>

namespace korvane::demo {
namespace {

std::uint64_t SplitMix(std::uint64_t value) {
  value += 0x9e3779b97f4a7c15ULL;
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

double ToUnit(std::uint64_t bits) {
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

}  // namespace

std::uint64_t SeedOf(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::uint64_t Noise(std::uint64_t seed, std::uint64_t stream, std::int64_t index) {
  return SplitMix(SplitMix(seed ^ SplitMix(stream)) + static_cast<std::uint64_t>(index));
}

double Uniform(std::uint64_t seed, std::uint64_t stream, std::int64_t index) {
  return ToUnit(Noise(seed, stream, index));
}

// The sum of four uniforms is close enough to a bell curve for prices, and
// it has no far tails that would throw a price off the board.
double Normal(std::uint64_t seed, std::uint64_t stream, std::int64_t index) {
  std::uint64_t bits = Noise(seed, stream, index);
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    sum += ToUnit(bits);
    bits = SplitMix(bits);
  }
  return (sum - 2.0) * std::sqrt(3.0);
}

}  // namespace korvane::demo
