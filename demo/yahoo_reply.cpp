#include "demo/yahoo_reply.h"

#include <array>

#include "demo/price_text.h"
#include "demo/site_symbols.h"

namespace korvane::demo {
namespace {

constexpr std::string_view kYahooNotAvailable = "N/A";

std::string_view ExchangeName(Exchange exchange) {
  switch (exchange) {
    case Exchange::kToronto:
      return "TORONTO";
    case Exchange::kNasdaq:
      return "NasdaqNM";
    case Exchange::kNyse:
    case Exchange::kIndexGroup:
      return "NYSE";
    case Exchange::kAmex:
      return "AMEX";
    case Exchange::kAlberta:
      return "ALBERTA";
    case Exchange::kMontreal:
      return "MONTREAL";
    case Exchange::kVancouver:
      return "VANCOUVER";
  }
  return kYahooNotAvailable;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// An echoed symbol must not break the line: a comma or a quote in it would
// shift every later field.
std::string Echo(std::string_view symbol) {
  std::string text(symbol);
  for (char& c : text)
    if (c == ',' || c == '"' || c == '<' || c == '>' || static_cast<unsigned char>(c) < 0x20 ||
        c == 0x7f)
      c = '_';
  return text;
}

std::string OptionalFigure(double value, bool present) {
  return present ? Fixed(value, 2) : std::string(kYahooNotAvailable);
}

std::string JoinLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += fields[i];
  }
  return line + "\r\n";
}

// A symbol that the service cannot quote: symbol, exchange "N/A", the error
// text, and "N/A" in every other field.
std::string NoQuoteLine(std::string_view symbol, std::string_view errorText) {
  std::vector<std::string> fields = {Quoted(Echo(symbol)), Quoted(kYahooNotAvailable),
                                     Quoted(errorText)};
  constexpr std::array<bool, 17> kQuotedAfterError = {false, false, false, false, true,  false,
                                                      true,  true,  false, false, false, false,
                                                      false, false, false, false, false};
  for (const bool quoted : kQuotedAfterError)
    fields.push_back(quoted ? Quoted(kYahooNotAvailable) : std::string(kYahooNotAvailable));
  return JoinLine(fields);
}

}  // namespace

std::string YahooQuoteLine(std::string_view symbol, const Security& security, const Quote& quote) {
  const PriceStyle style = security.style;
  const auto price = [style](double value) { return FractionPrice(value, style); };
  const auto traded = [&](double value) {
    return quote.tradedToday ? price(value) : std::string(kYahooNotAvailable);
  };
  const auto order = [&](double value) {
    return quote.hasOrders ? price(value) : std::string(kYahooNotAvailable);
  };
  const double change = quote.last - quote.previousClose;
  const std::optional<double> ratio = PriceEarningsRatio(security, quote);
  const std::optional<double> yield = DividendYield(security, quote);
  return JoinLine({
      Quoted(Echo(symbol)),
      Quoted(ExchangeName(security.exchange)),
      Quoted(kYahooNotAvailable),
      price(quote.last),
      order(quote.bid),
      order(quote.ask),
      SignedFraction(change, style),
      Quoted(SignedPercent(change / quote.previousClose * 100)),
      std::to_string(quote.volume),
      Quoted(UsDate(DateOfDay(quote.lastTrade.dayNumber))),
      Quoted(TwelveHourTime(quote.lastTrade.minuteOfDay)),
      traded(quote.open),
      traded(quote.high),
      traded(quote.low),
      price(quote.yearHigh),
      price(quote.yearLow),
      OptionalFigure(security.dividend, security.dividend > 0),
      OptionalFigure(security.earnings, security.earnings != 0),
      OptionalFigure(ratio.value_or(0), ratio.has_value()),
      OptionalFigure(yield.value_or(0), yield.has_value()),
  });
}

std::string YahooUnknownLine(std::string_view symbol) {
  return NoQuoteLine(symbol,
                     "No such ticker symbol. <a href=/l?s=" + Echo(symbol) + ">Look up</a>");
}

std::string YahooChangedLine(std::string_view symbol, std::string_view newSymbol) {
  return NoQuoteLine(symbol, "Ticker symbol has changed to: <a href=/q?s=" +
                                 std::string(newSymbol) + ">" + std::string(newSymbol) + "</a>");
}

std::string YahooReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds) {
  std::string reply;
  for (const std::string& symbol : symbols) {
    const Listing listing = Lookup(Site::kYahoo, symbol);
    if (listing.security) {
      reply += YahooQuoteLine(symbol, *listing.security, QuoteAt(*listing.security, unixSeconds));
    } else if (listing.special && listing.special->behaviour == Misbehaviour::kChangedSymbol) {
      reply += YahooChangedLine(symbol, listing.special->newYahooSymbol);
    } else {
      reply += YahooUnknownLine(symbol);
    }
  }
  return reply;
}

}  // namespace korvane::demo
