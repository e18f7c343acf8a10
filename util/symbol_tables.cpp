/*
 * Translates index symbols between the host's and Yahoo's names, and maps exchange prefixes to
 * site suffixes. One index table is sorted at compile time into two copies, one per column, and
 * each direction of translation binary-searches the copy ordered by its own key. The exchange rows
 * are scanned in order instead. All tables are constant and hold views of string literals, so
 * returned names and rows stay valid for the whole run.
 */
#include "util/symbol_tables.h"

#include <algorithm>
#include <array>

namespace korvane {
namespace {

constexpr std::array<IndexSymbol, 26> kIndexSymbols{{
    {"T:TI0000", "^TSE"}, {"T:TI2100", "^TSE1"}, {"T:TI2200", "^TSE2"},   {"T:TI0100", "^TMM"},
    {"T:TI0200", "^TGL"}, {"T:TI0300", "^TOG"},  {"T:TI0400", "^TPF"},    {"T:TI0500", "^TCP"},
    {"T:TI0600", "^TIP"}, {"T:TI0700", "^TRC"},  {"T:TI0800", "^TRTTRI"}, {"T:TI0900", "^TPP"},
    {"T:TI1000", "^TUT"}, {"T:TI1100", "^TCM"},  {"T:TI1200", "^TMR"},    {"T:TI1300", "^TFS"},
    {"T:TI1400", "^TMG"}, {"A:AIZZZ", "^ZZZ"},   {"M:MIXXM", "^XXM"},     {"V:VI0000", "^VSE1"},
    {"Q:$@CCO", "^IXIC"}, {"Q:$NDX", "^NDX"},    {"I:$INDU", "^DJI"},     {"I:$COMP", "^DJA"},
    {"I:$SPX", "^SPC"},   {"I:$OEX", "^OEX"},
}};

// The table sorted by one of its columns, for a binary search: every symbol
// of a list of thousands is looked up here, most of them in vain.
template <std::string_view IndexSymbol::*kColumn>
constexpr auto SortedBy() {
  auto rows = kIndexSymbols;
  std::sort(rows.begin(), rows.end(),
            [](const IndexSymbol& a, const IndexSymbol& b) { return a.*kColumn < b.*kColumn; });
  return rows;
}

constexpr auto kByHost = SortedBy<&IndexSymbol::host>();
constexpr auto kByYahoo = SortedBy<&IndexSymbol::yahoo>();

// Each name stands for one index in either column.
template <std::string_view IndexSymbol::*kColumn>
constexpr bool Unique(const decltype(kIndexSymbols)& sorted) {
  // Comparing neighbours is enough because sorting has put equal names side by side.
  return std::adjacent_find(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
           return a.*kColumn == b.*kColumn;
         }) == sorted.end();
}
// With a duplicate name a search would only ever reach the first of its rows, so the build stops
// instead.
static_assert(Unique<&IndexSymbol::host>(kByHost) && Unique<&IndexSymbol::yahoo>(kByYahoo));

template <std::string_view IndexSymbol::*kKey, std::string_view IndexSymbol::*kValue>
std::string_view Lookup(const decltype(kIndexSymbols)& sorted, std::string_view wanted) {
  const auto row = std::lower_bound(
      sorted.begin(), sorted.end(), wanted,
      [](const IndexSymbol& row, std::string_view name) { return row.*kKey < name; });
  // The search gives the first row not below the name, which may be another symbol: "T:TI0050"
  // lands on "T:TI0100". Hence the equality test, after the end check that guards the dereference.
  return row != sorted.end() && (*row).*kKey == wanted ? (*row).*kValue : std::string_view();
}

constexpr std::array<ExchangeSuffix, 7> kExchangeSuffixes{{
    {"T", ".TO", "-T"},
    {"Q", "", "-O"},
    {"Z", "", "-N"},
    {"A", ".AL", "-L"},
    {"M", ".M", "-R"},
    {"V", ".V", ".V"},
    {"I", "", "I"},
}};

}  // namespace

std::span<const ExchangeSuffix> ExchangeSuffixes() {
  return kExchangeSuffixes;
}

const ExchangeSuffix* FindExchange(std::string_view prefix) {
  for (const ExchangeSuffix& row : kExchangeSuffixes) {
    // The match is exact and case-sensitive, so "t" finds no row.
    if (row.prefix == prefix) return &row;
  }
  return nullptr;
}

bool SplitHostSymbol(std::string_view symbol, HostParts& parts) {
  const std::size_t colon = symbol.find(':');
  if (colon == std::string_view::npos) return false;
  // Both parts are views into the caller's text and must not outlive it. Either may be empty: "T:"
  // gives "T" and an empty code.
  parts = {symbol.substr(0, colon), symbol.substr(colon + 1)};
  return true;
}

std::string_view YahooIndexFor(std::string_view hostSymbol) {
  return Lookup<&IndexSymbol::host, &IndexSymbol::yahoo>(kByHost, hostSymbol);
}

std::string_view HostIndexFor(std::string_view yahooSymbol) {
  return Lookup<&IndexSymbol::yahoo, &IndexSymbol::host>(kByYahoo, yahooSymbol);
}

}  // namespace korvane
