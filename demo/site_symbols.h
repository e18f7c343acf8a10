#pragma once

#include <string>
#include <string_view>

#include "demo/universe.h"

namespace korvane::demo {

enum class Site { kStockwatch, kYahoo, kCanoe };

// How each site names a listing in its requests. The site answers exactly
// these names (upper and lower case matter: ABCb.TO is a class B share,
// ABCB.TO another company).
std::string YahooSymbol(const Security& security);
std::string YahooSymbol(std::string_view hostSymbol);  // for symbols outside the universe
std::string CanoeSymbol(std::string_view hostSymbol);  // empty for a symbol without prefix
// The symbol cell of a Stockwatch quote row: "ABC - T".
std::string StockwatchRowSymbol(std::string_view hostSymbol);

// What a request symbol stands for on a site: a listed security, one of the
// special symbols, or nothing (both null).
struct Listing {
  const Security* security = nullptr;
  const SpecialSymbol* special = nullptr;
};

Listing Lookup(Site site, std::string_view requestSymbol);

}  // namespace korvane::demo
