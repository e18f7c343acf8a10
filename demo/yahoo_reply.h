#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::demo {

// The Yahoo quote download for the format string sxe1l1bac1p2vd1t1ohgkjdery:
// one line per requested symbol, in request order, each ended by CR LF, with
// twenty comma-separated fields and no comma after the last.
std::string YahooReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds);

std::string YahooQuoteLine(std::string_view symbol, const Security& security, const Quote& quote);
std::string YahooUnknownLine(std::string_view symbol);
std::string YahooChangedLine(std::string_view symbol, std::string_view newSymbol);

}  // namespace korvane::demo
