#include "quotes/quote_schema.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "quotes/site_names.h"
#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/ascii.h"
#include "util/numbers.h"
#include "util/regional_number.h"
#include "util/symbol_tables.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The host's exchange letters, tried in turn to write a changed symbol back
// in the host's form.
constexpr std::string_view kExchangeLetters = "TQZAMVI";

// Which exchanges trade in which currency, by host prefix.
struct PrefixCurrency {
  std::string_view prefix;
  std::string_view currency;
};
constexpr std::array<PrefixCurrency, 6> kCurrencies = {{
    {"T", "CAD"},
    {"A", "CAD"},
    {"M", "CAD"},
    {"V", "CAD"},
    {"Q", "USD"},
    {"Z", "USD"},
}};

double VolumeScale(std::int32_t site) {
  const WebSite* entry = FindWebSite(site);
  return entry ? entry->volumeUnit : 1;
}

std::string_view Trim(std::string_view text) {
  return korvane::Trim(text, " \t\r\n");
}

// The double closest to the shortest decimal of a single: 14.19f is
// 14.18999958... exactly, and 14.19 is what the site wrote.
double SingleAsDecimal(float value) {
  char text[32];
  const auto written = WriteShortest(text, text + sizeof text, value);
  double result = value;
  std::from_chars(text, written.ptr, result);
  return result;
}

std::optional<double> TextNumber(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  try {
    if (text.find('/') != std::string_view::npos) {
      // FractionToDecimal reads only the leading number of each part, so the
      // shape is checked here: digits, "-" and one "/" only.
      for (char c : text) {
        if (!IsAsciiDigit(c) && c != '-' && c != '/' && c != '.') return std::nullopt;
      }
      return SingleAsDecimal(FractionToDecimal(text));
    }
    // The regional reading takes an empty text as 0; only real digits count.
    bool digit = false;
    for (char c : text)
      digit = digit || IsAsciiDigit(c);
    if (!digit) return std::nullopt;
    return ReadRegionalNumber(text);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string IsoDate(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
  return text;
}

int MonthNumber(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Splits at runs of blanks.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ')
      ++at;
    const std::size_t start = at;
    while (at < text.size() && text[at] != ' ')
      ++at;
    if (at > start) words.push_back(text.substr(start, at - start));
  }
  return words;
}

bool ReadWhole(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  return read.ec == std::errc() && read.ptr == text.data() + text.size();
}

// "h:m", "h:mm", "h:mmam", "h:mm pm": the hour and minute in 24-hour form.
bool ReadTime(std::string_view text, int& hour, int& minute) {
  std::string lower;
  for (char c : text)
    if (c != ' ') lower += ToAsciiLower(c);
  std::string_view rest = lower;
  int shift = -1;  // -1 for a 24-hour time
  if (rest.ends_with("am") || rest.ends_with("pm")) {
    shift = rest.ends_with("pm") ? 12 : 0;
    rest.remove_suffix(2);
  }
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  if (!ReadWhole(rest.substr(0, colon), hour) || !ReadWhole(rest.substr(colon + 1), minute))
    return false;
  if (minute > 59) return false;
  if (shift >= 0) {
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + shift;
  }
  return hour <= 23;
}

bool ValidDay(int year, int month, int day) {
  using namespace std::chrono;
  return year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day)))
      .ok();
}

// The year of a "Mon d" trade date: the latest such day up to today (29
// February looks back to the last leap year). A day or two past today is
// still this year: the site's market may already be on tomorrow's date.
std::optional<int> YearOfDay(int month, int day, const CalendarDate& today) {
  using namespace std::chrono;
  const sys_days now{year_month_day(std::chrono::year(today.year),
                                    std::chrono::month(static_cast<unsigned>(today.month)),
                                    std::chrono::day(static_cast<unsigned>(today.day)))};
  for (int year = today.year; year > today.year - 8; --year) {
    const year_month_day candidate(std::chrono::year(year),
                                   std::chrono::month(static_cast<unsigned>(month)),
                                   std::chrono::day(static_cast<unsigned>(day)));
    if (candidate.ok() && sys_days(candidate) <= now + days(2)) return year;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> CellNumber(const Variant& cell) {
  switch (cell.Type()) {
    case kVtSingle:
      return SingleAsDecimal(cell.AsSingle());
    case kVtDouble:
      return cell.AsDouble();
    case kVtInteger:
      return cell.AsInteger();
    case kVtLong:
      return cell.AsLong();
    case kVtString:
      return TextNumber(cell.AsString());
    default:
      return std::nullopt;
  }
}

std::optional<std::string> TradeTime(std::string_view text, const CalendarDate& today) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  const std::vector<std::string_view> words = Words(text);
  int year = 0, day = 0, hour = 0, minute = 0;
  // "2026 Dec 16 12:35": Yahoo's date and time as the server writes them.
  if (words.size() == 4 && ReadWhole(words[0], year) && MonthNumber(words[1]) != 0 &&
      ReadWhole(words[2], day) && ReadTime(words[3], hour, minute) &&
      ValidDay(year, MonthNumber(words[1]), day)) {
    return IsoDate(year, MonthNumber(words[1]), day) + "T" + TwoDigits(hour) + ":" +
           TwoDigits(minute) + ":00";
  }
  // "Dec 13": a day without its year, for a security that has not traded
  // today.
  if (words.size() == 2 && MonthNumber(words[0]) != 0 && ReadWhole(words[1], day)) {
    const int month = MonthNumber(words[0]);
    if (const auto found = YearOfDay(month, day, today)) return IsoDate(*found, month, day);
  }
  // "12:35pm", "12:35": a trade of today, told by its time alone.
  if (ReadTime(text, hour, minute)) return TwoDigits(hour) + ":" + TwoDigits(minute);
  return std::string(text);
}

std::optional<std::string> CurrencyOf(std::string_view hostSymbol) {
  const auto colon = hostSymbol.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // An index is a number, not a price in any money.
  if (!YahooIndexFor(hostSymbol).empty()) return std::nullopt;
  const std::string_view code = hostSymbol.substr(colon + 1);
  if (code.starts_with('$')) return std::nullopt;
  for (const PrefixCurrency& row : kCurrencies) {
    if (row.prefix == hostSymbol.substr(0, colon)) return std::string(row.currency);
  }
  return std::nullopt;
}

std::vector<SiteRow> ReadSiteTable(std::int32_t site, const Variant& table,
                                   const CalendarDate& today) {
  std::vector<SiteRow> rows;
  if (!table.IsArray() || table.AsArray().Dimensions() != 2) return rows;
  const SafeArray& cells = table.AsArray();
  const WebSite* entry = FindWebSite(site);
  const std::int32_t firstField = cells.LowerBound(1);
  const std::int32_t lastField = cells.UpperBound(1);
  const std::int32_t firstRow = cells.LowerBound(2);
  const std::int32_t lastRow = cells.UpperBound(2);
  for (std::int32_t r = firstRow + 1; r <= lastRow; ++r) {
    SiteRow row;
    row.quote.site = std::string(SiteName(site));
    for (std::int32_t f = firstField; f <= lastField; ++f) {
      const Variant& name = cells.At(f, firstRow);
      if (!name.IsString()) continue;
      const std::string& field = name.AsString();
      const Variant& cell = cells.At(f, r);
      if (field == "Symbol") {
        if (cell.IsString()) row.symbol = std::string(Trim(cell.AsString()));
      } else if (field == "Volume") {
        if (const auto volume = CellNumber(cell)) {
          row.quote.volume = std::round(*volume * VolumeScale(site));
        }
      } else if (field == "LastTraded") {
        if (cell.IsString()) row.quote.lastTraded = TradeTime(cell.AsString(), today);
      } else {
        for (const PriceField& price : kPriceFields) {
          if (price.name == field) row.quote.*price.member = CellNumber(cell);
        }
        // Some sites write what they know of an unquoted symbol in a cell
        // of its row.
        if (entry != nullptr && field == entry->messageField && cell.IsString()) {
          const std::string_view text = Trim(cell.AsString());
          if (entry->IsSymbolMessage(text)) row.message = text;
        }
      }
    }
    row.quote.symbol = row.symbol;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<std::string> SymbolMessageReason(std::string_view message, std::int32_t site,
                                               std::string_view requested) {
  const WebSite* entry = FindWebSite(site);
  if (entry == nullptr || !entry->IsSymbolMessage(message)) return std::nullopt;
  if (message == entry->unknownSymbol) return "unknown symbol";
  return "changed to " +
         ChangedSymbol(message.substr(entry->changedSymbol.size()), site, requested);
}

std::string NoPriceReason(const SiteRow& row, std::int32_t site, std::string_view requested) {
  return SymbolMessageReason(row.message, site, requested).value_or("no last price");
}

// Yahoo writes the exchange as a suffix, so the code is also tried without
// it.
std::string ChangedSymbol(std::string_view siteSymbol, std::int32_t site,
                          std::string_view oldSymbol) {
  const auto siteForm = [site](std::string_view symbol) {
    try {
      return ToSiteSymbol(symbol, site);
    } catch (const Error&) {
      return std::string();
    }
  };
  std::vector<std::string> codes;
  try {
    const std::string quote(WebSiteOf(site).symbolQuote);
    codes.push_back(ToHostSymbol(quote + std::string(siteSymbol) + quote, site));
  } catch (const Error&) {
    return std::string(siteSymbol);
  }
  if (const auto dot = codes.front().rfind('.'); dot != std::string::npos && dot > 0)
    codes.push_back(codes.front().substr(0, dot));
  std::string letters(kExchangeLetters);
  if (oldSymbol.size() > 1 && oldSymbol[1] == ':') letters.insert(letters.begin(), oldSymbol[0]);
  if (siteForm(codes.front()) == siteSymbol) return codes.front();
  for (const std::string& code : codes) {
    for (char letter : letters) {
      const std::string candidate = std::string(1, letter) + ":" + code;
      if (siteForm(candidate) == siteSymbol) return candidate;
    }
  }
  return std::string(siteSymbol);
}

Variant SchemaTable(const std::vector<Quote>& quotes) {
  const auto fieldCount = static_cast<std::int32_t>(kSchemaFields.size());
  SafeArray table(kVtVariant, {{1, fieldCount}, {0, static_cast<std::int32_t>(quotes.size()) + 1}});
  for (std::int32_t f = 1; f <= fieldCount; ++f)
    table.At(f, 0) = Variant(std::string(kSchemaFields[f - 1]));
  const auto number = [](const std::optional<double>& value) {
    return value ? Variant(*value) : Variant::Null();
  };
  const auto text = [](const std::optional<std::string>& value) {
    return value ? Variant(*value) : Variant::Null();
  };
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    const Quote& quote = quotes[i];
    const auto r = static_cast<std::int32_t>(i) + 1;
    std::int32_t f = 1;
    table.At(f++, r) = Variant(quote.symbol);
    table.At(f++, r) = Variant(quote.site);
    for (const PriceField& price : kPriceFields)
      table.At(f++, r) = number(quote.*price.member);
    table.At(f++, r) = number(quote.volume);
    table.At(f++, r) = text(quote.lastTraded);
    table.At(f++, r) = text(quote.currency);
  }
  return Variant(std::move(table));
}

}  // namespace korvane
