#include "quotes/price_db.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "util/ascii.h"

namespace korvane {
namespace {

constexpr std::size_t kBeancountLongest = 24;

std::string_view FormatName(PriceFormat format) {
  return format == PriceFormat::kLedger ? "ledger" : "beancount";
}

bool IsAsciiLetter(char c) {
  return IsAsciiUpper(c) || IsAsciiLower(c);
}

bool BeancountMiddle(char c) {
  return IsAsciiUpper(c) || IsAsciiDigit(c) || c == '\'' || c == '.' || c == '_' || c == '-';
}

bool ValidBeancount(std::string_view name) {
  if (name.size() < 2 || name.size() > kBeancountLongest) return false;
  if (!IsAsciiUpper(name.front())) return false;
  if (!IsAsciiUpper(name.back()) && !IsAsciiDigit(name.back())) return false;
  for (char c : name)
    if (!BeancountMiddle(c)) return false;
  return true;
}

// Ledger and hledger read a commodity of letters bare; anything else needs
// double quotes, inside which only a quote and line ends cannot stand.
std::optional<std::string> LedgerName(std::string_view name) {
  if (name.empty()) return std::nullopt;
  bool letters = true;
  for (char c : name) {
    if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
    letters = letters && IsAsciiLetter(c);
  }
  if (letters) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

std::string_view Code(std::string_view hostSymbol) {
  const auto colon = hostSymbol.find(':');
  return colon == std::string_view::npos ? hostSymbol : hostSymbol.substr(colon + 1);
}

std::string BeancountFromCode(std::string_view code) {
  std::string name;
  for (char c : code) {
    const char upper = ToAsciiUpper(c);
    if (BeancountMiddle(upper)) name += upper;
  }
  const auto first = name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  if (first == std::string::npos) return {};
  name.erase(0, first);
  if (name.size() > kBeancountLongest) name.resize(kBeancountLongest);
  while (!name.empty() && !IsAsciiUpper(name.back()) && !IsAsciiDigit(name.back()))
    name.pop_back();
  return ValidBeancount(name) ? name : std::string();
}

// The shortest decimal that reads back as the price, never in exponent form.
std::string Amount(double value) {
  char text[400];
  const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return std::string(text, written.ptr);
}

bool IsTimeOfDay(const TimeOfDay& time) {
  return time.hour >= 0 && time.hour <= 23 && time.minute >= 0 && time.minute <= 59 &&
         time.second >= 0 && time.second <= 59;
}

std::string ClockText(const TimeOfDay& time) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

// A name as the entry holds it is written as it stands only when the format
// would make the same text of it.
bool IsWrittenName(std::string_view written, PriceFormat format) {
  if (format == PriceFormat::kBeancount) return ValidBeancount(written);
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
    const std::optional<std::string> quoted = LedgerName(written.substr(1, written.size() - 2));
    return quoted && *quoted == written;
  }
  const std::optional<std::string> bare = LedgerName(written);
  return bare && *bare == written;
}

std::optional<std::string> CurrencyFor(const Quote& quote, const PriceNames& names) {
  const auto own = names.currencies.find(quote.symbol);
  if (own != names.currencies.end()) return own->second;
  if (!names.currency.empty()) return names.currency;
  return quote.currency;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Takes the next word of a line: a run of non-blanks, or a text in double
// quotes (quotes left off, `quoted` set).
std::string_view NextWord(std::string_view& line, bool* quoted = nullptr) {
  while (!line.empty() && IsBlank(line.front()))
    line.remove_prefix(1);
  if (quoted != nullptr) *quoted = false;
  if (quoted != nullptr && !line.empty() && line.front() == '"') {
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos) return {};
    *quoted = true;
    const std::string_view word = line.substr(1, close - 1);
    line.remove_prefix(close + 1);
    return word;
  }
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]))
    ++end;
  const std::string_view word = line.substr(0, end);
  line.remove_prefix(end);
  return word;
}

bool ReadNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > 4) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

// "2026-12-16", "2026/12/16", "2026.12.16".
std::optional<CalendarDate> ReadFileDate(std::string_view word) {
  if (word.size() < 8) return std::nullopt;
  const char separator = word[4];
  if (separator != '-' && separator != '/' && separator != '.') return std::nullopt;
  const std::size_t second = word.find(separator, 5);
  if (second == std::string_view::npos) return std::nullopt;
  CalendarDate date;
  if (!ReadNumber(word.substr(0, 4), date.year) ||
      !ReadNumber(word.substr(5, second - 5), date.month) ||
      !ReadNumber(word.substr(second + 1), date.day) || !IsCalendarDate(date)) {
    return std::nullopt;
  }
  return date;
}

// "12:35" or "12:35:00".
std::optional<TimeOfDay> ReadFileTime(std::string_view word) {
  TimeOfDay time;
  const std::size_t first = word.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = word.find(':', first + 1);
  const std::string_view minutes = word.substr(
      first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
  if (!ReadNumber(word.substr(0, first), time.hour) || !ReadNumber(minutes, time.minute) ||
      (second != std::string_view::npos && !ReadNumber(word.substr(second + 1), time.second)) ||
      !IsTimeOfDay(time)) {
    return std::nullopt;
  }
  return time;
}

std::optional<std::string> LedgerKey(std::string_view line) {
  if (!line.starts_with('P') || line.size() < 2 || !IsBlank(line[1])) return std::nullopt;
  line.remove_prefix(1);
  const std::optional<CalendarDate> date = ReadFileDate(NextWord(line));
  if (!date) return std::nullopt;
  PriceEntry entry;
  entry.date = *date;
  std::string_view rest = line;
  if (const std::optional<TimeOfDay> time = ReadFileTime(NextWord(rest))) {
    entry.time = time;
    line = rest;
  }
  bool quoted = false;
  const std::string_view commodity = NextWord(line, &quoted);
  if (commodity.empty()) return std::nullopt;
  entry.commodity = commodity;
  return PriceKey(entry, PriceFormat::kLedger);
}

std::optional<std::string> BeancountKey(std::string_view line) {
  const std::optional<CalendarDate> date = ReadFileDate(NextWord(line));
  if (!date || NextWord(line) != "price") return std::nullopt;
  const std::string_view commodity = NextWord(line);
  if (commodity.empty()) return std::nullopt;
  PriceEntry entry;
  entry.date = *date;
  entry.commodity = commodity;
  return PriceKey(entry, PriceFormat::kBeancount);
}

}  // namespace

std::string DefaultCommodity(std::string_view hostSymbol, PriceFormat format) {
  const std::string_view code = Code(hostSymbol);
  if (format == PriceFormat::kBeancount) return BeancountFromCode(code);
  return LedgerName(code).value_or(std::string());
}

std::optional<std::string> CommodityText(std::string_view name, PriceFormat format) {
  if (format == PriceFormat::kBeancount) {
    if (!ValidBeancount(name)) return std::nullopt;
    return std::string(name);
  }
  return LedgerName(name);
}

std::optional<std::string> FormatPriceEntry(const PriceEntry& entry, PriceFormat format,
                                            std::string& whyNot) {
  if (!IsCalendarDate(entry.date)) {
    whyNot = "the site's trade date is not a date";
    return std::nullopt;
  }
  const bool withTime = format == PriceFormat::kLedger && entry.time.has_value();
  if (withTime && !IsTimeOfDay(*entry.time)) {
    whyNot = "the site's trade time is not a time of day";
    return std::nullopt;
  }
  if (!std::isfinite(entry.amount)) {
    whyNot = "the last price is not a number";
    return std::nullopt;
  }
  if (!IsWrittenName(entry.commodity, format)) {
    whyNot =
        "no commodity name valid for " + std::string(FormatName(format)) + " (give --commodity)";
    return std::nullopt;
  }
  if (!IsWrittenName(entry.currency, format)) {
    whyNot = "no currency known (give --currency)";
    return std::nullopt;
  }
  const std::string date = IsoDate(entry.date);
  if (format == PriceFormat::kLedger) {
    return "P " + date + (withTime ? " " + ClockText(*entry.time) : "") + " " + entry.commodity +
           " " + Amount(entry.amount) + " " + entry.currency + "\n";
  }
  return date + " price " + entry.commodity + " " + Amount(entry.amount) + " " + entry.currency +
         "\n";
}

std::string PriceKey(const PriceEntry& entry, PriceFormat format) {
  std::string_view commodity = entry.commodity;
  if (commodity.size() >= 2 && commodity.front() == '"' && commodity.back() == '"')
    commodity = commodity.substr(1, commodity.size() - 2);
  std::string key = std::string(commodity) + " " + IsoDate(entry.date);
  if (format == PriceFormat::kLedger && entry.time) key += " " + ClockText(*entry.time);
  return key;
}

std::set<std::string> PriceKeysIn(std::string_view text, PriceFormat format) {
  std::set<std::string> keys;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::optional<std::string> key =
        format == PriceFormat::kLedger ? LedgerKey(line) : BeancountKey(line);
    if (key) keys.insert(*key);
  }
  return keys;
}

std::string PriceEntries::Text() const {
  std::string text;
  for (const PriceLine& line : lines)
    text += line.text;
  return text;
}

PriceEntries WritePriceEntries(const std::vector<Quote>& quotes, PriceFormat format,
                               const PriceNames& names, const MarketClock& clock) {
  PriceEntries entries;
  std::map<std::string, std::string> commodityOwners;
  for (const Quote& quote : quotes) {
    if (!quote.last) {
      entries.problems.push_back({quote.symbol, "no last price"});
      continue;
    }
    const auto chosen = names.commodities.find(quote.symbol);
    const std::string commodity = chosen != names.commodities.end()
                                      ? CommodityText(chosen->second, format).value_or("")
                                      : DefaultCommodity(quote.symbol, format);
    if (commodity.empty()) {
      entries.problems.push_back({quote.symbol, "no commodity name valid for " +
                                                    std::string(FormatName(format)) +
                                                    " (give --commodity)"});
      continue;
    }
    // Two symbols of one code on different exchanges would give one
    // commodity two prices, in two currencies perhaps: the first keeps it.
    const auto [owner, fresh] = commodityOwners.emplace(commodity, quote.symbol);
    if (!fresh) {
      entries.problems.push_back({quote.symbol, "commodity " + commodity + " is already " +
                                                    owner->second + " (give --commodity)"});
      continue;
    }
    const std::optional<std::string> currencyName = CurrencyFor(quote, names);
    const std::optional<std::string> currency =
        currencyName ? CommodityText(*currencyName, format) : std::nullopt;
    if (!currency) {
      entries.problems.push_back({quote.symbol, "no currency known (give --currency)"});
      continue;
    }
    if (quote.lastTradedUnread) {
      entries.problems.push_back({quote.symbol, "the site's trade date is not a date"});
      continue;
    }
    PriceEntry entry{quote.symbol, commodity, {}, std::nullopt, *quote.last, *currency};
    if (quote.lastTraded) {
      entry.date = quote.lastTraded->date;
      entry.time = quote.lastTraded->time;
    } else {
      entry.date = clock.SessionDay(quote.symbol);
    }
    std::string whyNot;
    if (std::optional<std::string> text = FormatPriceEntry(entry, format, whyNot)) {
      entries.lines.push_back({std::move(entry), std::move(*text)});
    } else {
      entries.problems.push_back({quote.symbol, whyNot});
    }
  }
  return entries;
}

}  // namespace korvane
