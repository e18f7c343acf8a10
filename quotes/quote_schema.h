#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/market_time.h"
#include "server/variant.h"

namespace korvane {

// One quote in the columns that every site's table is turned into. Prices
// are plain numbers whatever the site wrote (a fraction, a text), Volume is
// in shares, LastTraded the moment of the last trade in its market's time
// (written in ISO 8601 with the offset). A value the site did not give is
// missing.
struct Quote {
  std::string symbol;  // host form
  std::string site;    // "stockwatch", "yahoo" or "canoe"
  std::optional<double> last, change, changePercent, bid, ask, open, dayHi, dayLo, yearHi, yearLo;
  std::optional<double> volume;
  std::optional<MarketMoment> lastTraded;
  // The site wrote a trade time that reads as none: LastTraded stays empty,
  // and no price entry is dated by a guess.
  bool lastTradedUnread = false;
  std::optional<std::string> currency;
};

// The schema's columns, in the order every output writes them.
inline constexpr std::array<std::string_view, 15> kSchemaFields = {
    "Symbol", "Site",  "Last",   "Change", "ChangePercent", "Bid",        "Ask",     "Open",
    "DayHi",  "DayLo", "YearHi", "YearLo", "Volume",        "LastTraded", "Currency"};

// The price columns and where a Quote keeps each, for code that walks them.
struct PriceField {
  std::string_view name;
  std::optional<double> Quote::*member;
};
inline constexpr std::array<PriceField, 10> kPriceFields = {{
    {"Last", &Quote::last},
    {"Change", &Quote::change},
    {"ChangePercent", &Quote::changePercent},
    {"Bid", &Quote::bid},
    {"Ask", &Quote::ask},
    {"Open", &Quote::open},
    {"DayHi", &Quote::dayHi},
    {"DayLo", &Quote::dayLo},
    {"YearHi", &Quote::yearHi},
    {"YearLo", &Quote::yearLo},
}};

// One data row of a site's quote table in the schema: the symbol as the
// site wrote it back, the site's own message for a symbol it could not
// quote (Yahoo's "Unknown Symbol", "New: NWC.TO"), and its trade time as
// the site wrote it.
struct SiteRow {
  std::string symbol;
  std::string message;
  std::string tradeText;
  Quote quote;
};

// Reads every data row of one quote table of `site` (fields 1..F by rows
// 0..R, row 0 the names), the trade time in the market of the row's
// symbol. Anything that is not such a table gives no rows, and a row whose
// symbol holds a control character is no row.
std::vector<SiteRow> ReadSiteTable(std::int32_t site, const Variant& table,
                                   const MarketClock& clock);

// Reads a row's trade time in the market of `hostSymbol` into the quote:
// its moment, or (for a text that reads as none) a mark that it did not
// read, which is logged at debug level.
void ReadLastTraded(Quote& quote, std::string_view hostSymbol, std::string_view tradeText,
                    const MarketClock& clock);

// What a site's message for an unquoted symbol (see WebSite) says, in the
// words the command reports it with: "unknown symbol" or "changed to
// T:NWC". None for any other text. `requested` is the symbol the message
// answers, as the user wrote it.
std::optional<std::string> SymbolMessageReason(std::string_view message, std::int32_t site,
                                               std::string_view requested);

// Why a row carries no last price: its site's message as above, else "no
// last price".
std::string NoPriceReason(const SiteRow& row, std::int32_t site, std::string_view requested);

// A changed symbol that `site` names in its own form ("NWC.TO"), in the
// host's form: the one the site would translate back into it, the exchange
// of the old symbol tried first. The site's form when none fits.
std::string ChangedSymbol(std::string_view siteSymbol, std::int32_t site,
                          std::string_view oldSymbol);

// The currency of the exchange a host symbol names: CAD for the Canadian
// exchanges, USD for the US ones, none for an index or a symbol without a
// known exchange.
std::optional<std::string> CurrencyOf(std::string_view hostSymbol);

// A number as a site wrote it in a cell: a number cell as it stands (a
// single given the shortest decimal that reads back as that single), a text
// read as a plain number ("1,234.50", "+0.23") or a fraction ("60-13/16").
// Anything else, Null and Empty included, is missing.
std::optional<double> CellNumber(const Variant& cell);

// The quotes as a quote table in the schema's columns: numbers as doubles,
// texts as texts, a missing value Null.
Variant SchemaTable(const std::vector<Quote>& quotes);

}  // namespace korvane
