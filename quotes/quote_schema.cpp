#include "quotes/quote_schema.h"

#include <charconv>
#include <cmath>

#include "ports/log.h"
#include "quotes/site_names.h"
#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/ascii.h"
#include "util/error.h"
#include "util/numbers.h"
#include "util/regional_number.h"
#include "util/symbol_tables.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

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

std::string_view TrimBlanks(std::string_view text) {
  return Trim(text, " \t\r\n");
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
  text = TrimBlanks(text);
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

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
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

void ReadLastTraded(Quote& quote, std::string_view hostSymbol, std::string_view tradeText,
                    const MarketClock& clock) {
  quote.lastTraded.reset();
  quote.lastTradedUnread = false;
  if (TrimBlanks(tradeText).empty()) return;
  quote.lastTraded = clock.ReadTradeTime(hostSymbol, tradeText);
  if (quote.lastTraded) return;
  quote.lastTradedUnread = true;
  LogDebug(std::string(hostSymbol) + ": the trade time " + QuoteForMessage(tradeText) +
           " reads as no date or time; LastTraded is left empty");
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
                                   const MarketClock& clock) {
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
        if (cell.IsString()) row.symbol = std::string(TrimBlanks(cell.AsString()));
      } else if (field == "Volume") {
        if (const auto volume = CellNumber(cell)) {
          row.quote.volume = std::round(*volume * VolumeScale(site));
        }
      } else if (field == "LastTraded") {
        if (cell.IsString()) row.tradeText = cell.AsString();
      } else {
        for (const PriceField& price : kPriceFields) {
          if (price.name == field) row.quote.*price.member = CellNumber(cell);
        }
        // Some sites write what they know of an unquoted symbol in a cell
        // of its row.
        if (entry != nullptr && field == entry->messageField && cell.IsString()) {
          const std::string_view text = TrimBlanks(cell.AsString());
          if (entry->IsSymbolMessage(text)) row.message = text;
        }
      }
    }
    // A symbol is a word; one that holds a line break or an escape is not
    // the site's answer to anything asked, and must not reach a column.
    if (HasControlCharacter(row.symbol)) {
      LogDebug("a row whose symbol " + QuoteForMessage(row.symbol) +
               " holds a control character is left out");
      continue;
    }
    row.quote.symbol = row.symbol;
    ReadLastTraded(row.quote, row.symbol, row.tradeText, clock);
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
    table.At(f++, r) = quote.lastTraded ? Variant(IsoText(*quote.lastTraded)) : Variant::Null();
    table.At(f++, r) = text(quote.currency);
  }
  return Variant(std::move(table));
}

}  // namespace korvane
