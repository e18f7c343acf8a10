#pragma once

#include <map>
#include <optional>
#include <set>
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

// One price entry, each piece as the format writes it.
struct PriceEntry {
  std::string symbol;     // the quote's, for a report
  std::string commodity;  // "ABC", or for ledger "\"ABC.PR.A\""
  CalendarDate date;
  std::optional<TimeOfDay> time;  // written by ledger only
  double amount = 0;
  std::string currency;
};

// The entry as one line of the format, line end included: "P 2026-12-16
// 12:35:00 ABC 14.19 CAD\n", "2026-12-16 price ABC 14.19 CAD\n". Every
// piece is checked as it is written: a piece the format cannot hold (a day
// the calendar lacks, a time of day past 23:59:59, a name with a quote or a
// control character, a price that is not a finite number) gives no line,
// and `whyNot` says which.
std::optional<std::string> FormatPriceEntry(const PriceEntry& entry, PriceFormat format,
                                            std::string& whyNot);

// What makes two entries the same price: the commodity (without quotes) and
// the day, and for ledger the time as well.
std::string PriceKey(const PriceEntry& entry, PriceFormat format);

// The keys (as PriceKey makes them) of the prices a file of the format
// already holds: ledger's "P DATE [TIME] COMMODITY AMOUNT" lines, with the
// date written with "-", "/" or "." and the commodity bare or in double
// quotes, and beancount's "DATE price COMMODITY AMOUNT CURRENCY" lines.
// Every other line is no price and is passed over.
std::set<std::string> PriceKeysIn(std::string_view text, PriceFormat format);

struct PriceLine {
  PriceEntry entry;
  std::string text;  // one line, line end included
};

struct PriceEntries {
  std::vector<PriceLine> lines;         // in the order of the quotes
  std::vector<SymbolProblem> problems;  // quotes that gave no entry
  std::string Text() const;             // every line
};

// One price entry per quote with a last price, dated by its trade in its
// market's time: the day (and for ledger the time) of LastTraded; for a
// quote without any trade time, the day of its market's latest session. A
// quote without a currency (an index, a symbol without exchange), without a
// valid commodity name, or whose site wrote a trade time that does not read
// writes no entry and is reported, so that the file only ever holds what
// loads.
PriceEntries WritePriceEntries(const std::vector<Quote>& quotes, PriceFormat format,
                               const PriceNames& names, const MarketClock& clock);

}  // namespace korvane
