#pragma once

#include <string>
#include <string_view>

#include "server/quote_table.h"

namespace korvane {

// What the Yahoo reader writes in a symbol's Bid cell in place of a quote:
// the symbol is unknown, or it has changed to the symbol that follows.
inline constexpr std::string_view kYahooUnknownSymbol = "Unknown Symbol";
inline constexpr std::string_view kYahooNewSymbol = "New: ";
inline constexpr std::string_view kYahooMessageField = "Bid";

// Reads the Yahoo reply: comma-separated lines, one per symbol.
class QYahoo : public QuoteProcessor {
 public:
  QYahoo();  // writes the Yahoo site profile
  void ProcessQuotes(std::string& srcData) override;
};

// "T:ABC.PR.A" as Yahoo is asked for it ("ABC_pa.TO"); empty when Yahoo
// cannot take the symbol.
std::string ToYahooSymbol(std::string_view symbol);
// A symbol as Yahoo's reply writes it, enclosing double quotes and all, in
// the host's form. Raises the invalid-argument error for one shorter than two.
std::string FromYahooSymbol(std::string_view quoted);

}  // namespace korvane
