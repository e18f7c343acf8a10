#pragma once

#include <cstddef>
#include <cstdint>

namespace korvane::fuzz {

// Hands `data` to the processor of `webSite` as the download loop hands a
// reply on, and checks the table it leaves.
int FuzzProcessor(std::int32_t webSite, const unsigned char* data, std::size_t size);

}  // namespace korvane::fuzz
