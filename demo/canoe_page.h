#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::demo {

// The Canoe quote page for one symbol. Its "Current Quotes" section is a
// table of 33 cells, each closed by an upper-case </TD>, ending at the next
// <BR>: a caption cell with the company name, then label and value cells in
// turn (labels in the even positions), and at the end the 52-week range as
// two labels followed by its two values.
std::string CanoePage(std::string_view requestSymbol, const Security& security, const Quote& quote);
// The page for a symbol that Canoe does not know: it has no quote section.
std::string CanoeNotFoundPage(std::string_view requestSymbol);

std::string CanoePageFor(std::string_view requestSymbol, std::int64_t unixSeconds);

}  // namespace korvane::demo
