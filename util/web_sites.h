#pragma once

#include <cstdint>

namespace korvane {

// The quote sites a host can choose; -1 in gWebSite means none is chosen.
enum EnumWebSites : std::int32_t {
  vlStockwatch = 0,
  vlYahoo = 1,
  vlCanoe = 2,
};

inline constexpr std::int32_t kNoWebSite = -1;

}  // namespace korvane
