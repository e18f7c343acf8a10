#include "demo/canoe_page.h"

#include <vector>

#include "demo/html_text.h"
#include "demo/price_text.h"
#include "demo/site_symbols.h"

namespace korvane::demo {
namespace {

constexpr std::string_view kCanoeNotAvailable = "N/A";

std::string ExchangeCell(const Security& security) {
  if (security.exchange == Exchange::kToronto) return "TSE";
  return std::string(HostPrefix(security.hostSymbol));
}

// A security that traded today shows the time of its last trade; one that
// did not shows the day it last traded.
std::string LastTradedCell(const Quote& quote) {
  if (quote.tradedToday) return TwelveHourTime(quote.lastTrade.minuteOfDay);
  return ShortDate(DateOfDay(quote.lastTrade.dayNumber));
}

std::string Available(bool present, std::string text) {
  return present ? std::move(text) : std::string(kCanoeNotAvailable);
}

struct CanoeCell {
  std::string text;
  bool label = false;
};

CanoeCell Label(std::string text) {
  return {std::move(text), true};
}
CanoeCell Value(std::string text) {
  return {std::move(text), false};
}

std::vector<CanoeCell> QuoteCells(const Security& security, const Quote& quote) {
  const PriceStyle style = security.style;
  const auto price = [style](double value) { return DecimalPrice(value, style); };
  const bool hasVolume =
      security.kind == SecurityKind::kStock || security.kind == SecurityKind::kDormant;
  const std::optional<double> ratio = PriceEarningsRatio(security, quote);
  return {
      Value(HtmlEscape(security.name)),
      Label("Symbol"),
      Value(HtmlEscape(HostCode(security.hostSymbol))),
      Label("Last Traded"),
      Value(LastTradedCell(quote)),
      Label("Exchange"),
      Value(ExchangeCell(security)),
      Label("EPS"),
      Value(Available(security.earnings != 0, Fixed(security.earnings, 2))),
      Label("Day High"),
      Value(Available(quote.tradedToday, price(quote.high))),
      Label("P/E Ratio"),
      Value(Available(ratio.has_value(), Fixed(ratio.value_or(0), 2))),
      Label("Day Low"),
      Value(Available(quote.tradedToday, price(quote.low))),
      Label("Dividend"),
      Value(Available(security.dividend > 0, Fixed(security.dividend, 2))),
      Label("Last"),
      Value(price(quote.last)),
      Label("Change"),
      Value(SignedDecimal(quote.last - quote.previousClose, style)),
      Label("Volume"),
      Value(Available(hasVolume, WithThousands(quote.volume))),
      Label("Trades"),
      Value(Available(hasVolume, WithThousands(quote.trades))),
      Label("Bid"),
      Value(Available(quote.hasOrders, price(quote.bid))),
      Label("Ask"),
      Value(Available(quote.hasOrders, price(quote.ask))),
      Label("52-Week Range"),
      Label("High / Low"),
      Value(price(quote.yearHigh)),
      Value(price(quote.yearLow)),
  };
}

// The caption row, then rows of four cells. The page carries no tabs, no
// indentation and no entities inside the table: every character between two
// cells would end up in a cell's text.
std::string QuoteTable(const std::vector<CanoeCell>& cells) {
  std::string table = "<TABLE BORDER=\"0\" CELLPADDING=\"3\">\n";
  table += "<TR><TD COLSPAN=\"4\"><B>" + cells[0].text + "</B></TD></TR>\n";
  for (std::size_t i = 1; i < cells.size(); i += 4) {
    table += "<TR>";
    for (std::size_t j = i; j < i + 4 && j < cells.size(); ++j)
      table += (cells[j].label ? "<TD>" : "<TD ALIGN=\"RIGHT\">") + cells[j].text + "</TD>";
    table += "</TR>\n";
  }
  return table + "</TABLE>\n";
}

std::string CanoePageHead(std::string_view title) {
  return "<HTML>\n<HEAD>\n<TITLE>Canoe Money: " + HtmlEscape(title) +
         "</TITLE>\n</HEAD>\n<BODY BGCOLOR=\"#FFFFFF\">\n<H2>Canoe Money</H2>\n";
}

}  // namespace

std::string CanoePage(std::string_view requestSymbol, const Security& security,
                      const Quote& quote) {
  return CanoePageHead(requestSymbol) + "<FONT SIZE=\"+1\"><B>Current Quotes</B></FONT>\n" +
         QuoteTable(QuoteCells(security, quote)) +
         "<BR>\n<P>Quotes are delayed by at least 15 minutes.</P>\n</BODY>\n</HTML>\n";
}

std::string CanoeNotFoundPage(std::string_view requestSymbol) {
  return CanoePageHead("symbol not found") + "<P>Symbol not found: " + HtmlEscape(requestSymbol) +
         "</P>\n<P>Please check the symbol and try again.</P>\n</BODY>\n</HTML>\n";
}

std::string CanoePageFor(std::string_view requestSymbol, std::int64_t unixSeconds) {
  const Listing listing = Lookup(Site::kCanoe, requestSymbol);
  if (!listing.security) return CanoeNotFoundPage(requestSymbol);
  return CanoePage(requestSymbol, *listing.security, QuoteAt(*listing.security, unixSeconds));
}

}  // namespace korvane::demo
