#pragma once

#include <cstdint>
#include <string_view>

namespace korvane::demo {

// Stateless noise: the same (seed, stream, index) always gives the same
// number, so a quote can be rebuilt for any minute without remembering the
// minutes before it.
std::uint64_t SeedOf(std::string_view text);
std::uint64_t Noise(std::uint64_t seed, std::uint64_t stream, std::int64_t index);
double Uniform(std::uint64_t seed, std::uint64_t stream, std::int64_t index);  // [0, 1)
double Normal(std::uint64_t seed, std::uint64_t stream, std::int64_t index);   // mean 0, sd 1

}  // namespace korvane::demo
