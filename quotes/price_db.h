#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/failover.h"
#include "quotes/quote_schema.h"

namespace korvane {

// The plain-text accounting files a price can be written into.
enum class PriceFormat {
  kLedger,     // "P 2026-12-16 12:35:00 ABC 14.19 CAD", which hledger reads too
  kBeancount,  // "2026-12-16 price ABC 14.19 CAD"
};

// Names the user chose instead of the ones made up from the quotes.
struct PriceNames {
  std::map<std::string, std::string> commodities;  // host symbol -> commodity
  std::map<std::string, std::string> currencies;   // host symbol -> currency
  std::string currency;                            // for every symbol, when not empty
};

// The commodity a host symbol stands for in the format: its code, without
// the exchange letter, made valid. Ledger takes a code of letters as it is
// and writes any other in double quotes ("ABC.PR.A", "$INDU"); beancount
// takes capitals, digits and ' . _ - only, starting with a capital and
// ending with a capital or digit, at most 24 characters, so the code is put
// in capitals, other characters dropped and the ends trimmed (T:ABC.PR.A is
// ABC.PR.A, I:$INDU is INDU). Empty when nothing valid is left.
std::string DefaultCommodity(std::string_view hostSymbol, PriceFormat format);

// A commodity or currency name the user gave, as the format writes it, or
// nothing when the format cannot take it.
std::optional<std::string> CommodityText(std::string_view name, PriceFormat format);

struct PriceEntries {
  std::string text;                     // one entry per line
  std::vector<SymbolProblem> problems;  // quotes that gave no entry
};

// One price entry per quote with a last price, dated by its trade: the date
// and time of LastTraded where it has them, today's date where the site
// gave a time alone (or nothing). A quote without a currency (an index, a
// symbol without exchange) or without a valid commodity name writes no
// entry and is reported, so that the file only ever holds what loads.
PriceEntries WritePriceEntries(const std::vector<Quote>& quotes, PriceFormat format,
                               const PriceNames& names, const CalendarDate& today);

}  // namespace korvane
