#include "quotes/price_db.h"

#include <charconv>
#include <cstdio>
#include <map>

#include "util/ascii.h"

namespace korvane {
namespace {

constexpr std::size_t kBeancountLongest = 24;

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

// The day and time an entry carries.
struct EntryMoment {
  std::string date;  // yyyy-mm-dd
  std::string time;  // hh:mm:ss, or empty
};

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  return true;
}

bool IsIsoDate(std::string_view text) {
  return text.size() == 10 && AllDigits(text.substr(0, 4)) && text[4] == '-' &&
         AllDigits(text.substr(5, 2)) && text[7] == '-' && AllDigits(text.substr(8, 2));
}

bool IsClock(std::string_view text) {
  return text.size() == 5 && AllDigits(text.substr(0, 2)) && text[2] == ':' &&
         AllDigits(text.substr(3, 2));
}

EntryMoment MomentOf(const Quote& quote, const CalendarDate& today) {
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
  EntryMoment moment{date, {}};
  if (!quote.lastTraded) return moment;
  const std::string_view traded = *quote.lastTraded;
  if (traded.size() == 19 && IsIsoDate(traded.substr(0, 10)) && traded[10] == 'T') {
    moment.date = traded.substr(0, 10);
    moment.time = traded.substr(11);
  } else if (IsIsoDate(traded)) {
    moment.date = traded;
  } else if (IsClock(traded)) {
    moment.time = std::string(traded) + ":00";
  }
  return moment;
}

std::optional<std::string> CurrencyFor(const Quote& quote, const PriceNames& names) {
  const auto own = names.currencies.find(quote.symbol);
  if (own != names.currencies.end()) return own->second;
  if (!names.currency.empty()) return names.currency;
  return quote.currency;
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

PriceEntries WritePriceEntries(const std::vector<Quote>& quotes, PriceFormat format,
                               const PriceNames& names, const CalendarDate& today) {
  PriceEntries entries;
  const char* const formatName = format == PriceFormat::kLedger ? "ledger" : "beancount";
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
      entries.problems.push_back({quote.symbol, std::string("no commodity name valid for ") +
                                                    formatName + " (give --commodity)"});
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
    const EntryMoment moment = MomentOf(quote, today);
    if (format == PriceFormat::kLedger) {
      entries.text += "P " + moment.date + (moment.time.empty() ? "" : " " + moment.time) + " " +
                      commodity + " " + Amount(*quote.last) + " " + *currency + "\n";
    } else {
      entries.text +=
          moment.date + " price " + commodity + " " + Amount(*quote.last) + " " + *currency + "\n";
    }
  }
  return entries;
}

}  // namespace korvane
