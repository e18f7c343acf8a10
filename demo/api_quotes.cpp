#include "demo/api_quotes.h"

#include <array>

#include "demo/market_clock.h"
#include "demo/price_text.h"
#include "demo/quote_model.h"
#include "demo/site_symbols.h"

namespace korvane::demo {
namespace {

constexpr std::string_view kCsvHeader =
    "Symbol,Name,Last,Change,Change %,Bid,Ask,Open,High,Low,52 Week High,52 Week Low,Volume,"
    "Currency,Date,Time\r\n";

std::string_view CurrencyOf(const Security& security) {
  switch (security.exchange) {
    case Exchange::kNasdaq:
    case Exchange::kNyse:
    case Exchange::kAmex:
      return "USD";
    case Exchange::kIndexGroup:
      return "";
    default:
      return security.kind == SecurityKind::kIndex ? "" : "CAD";
  }
}

// A symbol echoed into JSON: the demo's own symbols need no escapes, but
// a client may send anything.
std::string JsonText(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      quoted += ' ';
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string CsvText(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += (c == '\r' || c == '\n') ? ' ' : c;
  }
  return quoted + "\"";
}

// The moment of the last trade, as seconds since the epoch.
std::int64_t TradeSeconds(const MarketTime& time) {
  return (time.dayNumber * kMinutesPerDay + time.minuteOfDay) * 60 - kMarketUtcOffsetSeconds;
}

// JSON numbers carry no "+".
std::string JsonNumber(std::string text) {
  if (text.starts_with('+')) text.erase(0, 1);
  return text;
}

std::string JsonQuote(std::string_view symbol, const Security& security, const Quote& quote) {
  const PriceStyle style = security.style;
  const auto price = [style](double value) { return DecimalPrice(value, style); };
  const auto orNull = [](bool present, const std::string& text) {
    return present ? text : std::string("null");
  };
  const double change = quote.last - quote.previousClose;
  const std::string_view currency = CurrencyOf(security);
  return "{\"symbol\":" + JsonText(symbol) + ",\"name\":" + JsonText(security.name) +
         ",\"price\":" + price(quote.last) +
         ",\"change\":" + JsonNumber(SignedDecimal(change, style)) +
         ",\"changePercent\":" + Fixed(change / quote.previousClose * 100, 2) +
         ",\"bid\":" + orNull(quote.hasOrders, price(quote.bid)) +
         ",\"ask\":" + orNull(quote.hasOrders, price(quote.ask)) +
         ",\"open\":" + orNull(quote.tradedToday, price(quote.open)) +
         ",\"dayHigh\":" + orNull(quote.tradedToday, price(quote.high)) +
         ",\"dayLow\":" + orNull(quote.tradedToday, price(quote.low)) +
         ",\"yearHigh\":" + price(quote.yearHigh) + ",\"yearLow\":" + price(quote.yearLow) +
         ",\"volume\":" + std::to_string(quote.volume) +
         ",\"currency\":" + (currency.empty() ? std::string("null") : JsonText(currency)) +
         ",\"time\":" + std::to_string(TradeSeconds(quote.lastTrade)) + "}";
}

std::string CsvLine(std::string_view symbol, const Security& security, const Quote& quote) {
  const PriceStyle style = security.style;
  const auto price = [style](double value) { return DecimalPrice(value, style); };
  const auto orNa = [](bool present, const std::string& text) {
    return present ? text : std::string("N/A");
  };
  const double change = quote.last - quote.previousClose;
  const std::string_view currency = CurrencyOf(security);
  const std::array<std::string, 16> fields = {
      CsvText(symbol),
      CsvText(security.name),
      price(quote.last),
      SignedDecimal(change, style),
      SignedPercent(change / quote.previousClose * 100),
      orNa(quote.hasOrders, price(quote.bid)),
      orNa(quote.hasOrders, price(quote.ask)),
      orNa(quote.tradedToday, price(quote.open)),
      orNa(quote.tradedToday, price(quote.high)),
      orNa(quote.tradedToday, price(quote.low)),
      price(quote.yearHigh),
      price(quote.yearLow),
      CsvText(WithThousands(quote.volume)),
      currency.empty() ? std::string("N/A") : std::string(currency),
      UsDate(DateOfDay(quote.lastTrade.dayNumber)),
      TwelveHourTime(quote.lastTrade.minuteOfDay),
  };
  std::string line;
  for (const std::string& field : fields)
    line += (line.empty() ? "" : ",") + field;
  return line + "\r\n";
}

std::string CsvUnknownLine(std::string_view symbol) {
  std::string line = CsvText(symbol) + ",\"Unknown symbol\"";
  for (int i = 0; i < 14; ++i)
    line += ",N/A";
  return line + "\r\n";
}

}  // namespace

std::string JsonQuoteReply(std::string_view symbol, std::int64_t unixSeconds) {
  const Listing listing = Lookup(Site::kYahoo, symbol);
  if (!listing.security) return {};
  return JsonQuote(symbol, *listing.security, QuoteAt(*listing.security, unixSeconds));
}

std::string JsonBatchReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds) {
  std::string reply = "{\"data\":[";
  bool first = true;
  for (const std::string& symbol : symbols) {
    const std::string quote = JsonQuoteReply(symbol, unixSeconds);
    if (quote.empty()) continue;
    reply += (first ? "" : ",") + quote;
    first = false;
  }
  return reply + "],\"error\":null}";
}

std::string JsonErrorReply(int code, std::string_view message) {
  return "{\"data\":[],\"error\":{\"code\":" + std::to_string(code) +
         ",\"message\":" + JsonText(message) + "}}";
}

std::string CsvReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds) {
  std::string reply(kCsvHeader);
  for (const std::string& symbol : symbols) {
    const Listing listing = Lookup(Site::kYahoo, symbol);
    reply += listing.security
                 ? CsvLine(symbol, *listing.security, QuoteAt(*listing.security, unixSeconds))
                 : CsvUnknownLine(symbol);
  }
  return reply;
}

}  // namespace korvane::demo
