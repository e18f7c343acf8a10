#include "util/symbol_tables.h"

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
    if (row.prefix == prefix) return &row;
  }
  return nullptr;
}

bool SplitHostSymbol(std::string_view symbol, HostParts& parts) {
  const std::size_t colon = symbol.find(':');
  if (colon == std::string_view::npos) return false;
  parts = {symbol.substr(0, colon), symbol.substr(colon + 1)};
  return true;
}

std::string_view YahooIndexFor(std::string_view hostSymbol) {
  for (const IndexSymbol& row : kIndexSymbols) {
    if (row.host == hostSymbol) return row.yahoo;
  }
  return {};
}

std::string_view HostIndexFor(std::string_view yahooSymbol) {
  for (const IndexSymbol& row : kIndexSymbols) {
    if (row.yahoo == yahooSymbol) return row.host;
  }
  return {};
}

}  // namespace korvane
