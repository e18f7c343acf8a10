#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "server/variant.h"

namespace korvane::fuzz {

// Hands `data` to the processor of `webSite` as the download loop hands a
// reply on, and checks the table it leaves.
int FuzzProcessor(std::int32_t webSite, const unsigned char* data, std::size_t size);

// The same, then gives the table (if the processor left one) to `onTable`
// before the shared state is freed.
void RunProcessor(std::int32_t webSite, const unsigned char* data, std::size_t size,
                  const std::function<void(const Variant& table)>& onTable);

}  // namespace korvane::fuzz
