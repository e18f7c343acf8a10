#include "demo/stockwatch_page.h"

#include <cmath>

#include "demo/html_text.h"
#include "demo/price_text.h"
#include "demo/site_symbols.h"

namespace korvane::demo {
namespace {

// Separators between the values of one cell.
struct Separators {
  std::string_view sizeToPrice;  // between a size and its price
  std::string_view price;        // between bid and ask, between open, high and low
  std::string_view empty;        // a cell without value
};

constexpr Separators kBasicSeparators{" ", " ", ""};
constexpr Separators kTradeTimeSeparators{"&nbsp;&nbsp;", "&middot;", "&nbsp;"};

const Separators& SeparatorsOf(StockwatchLayout layout) {
  return layout == StockwatchLayout::kBasic ? kBasicSeparators : kTradeTimeSeparators;
}

// A stock nobody bids for shows "no orders" in the place of its four order
// values. The basic layout splits cells at blanks, so there the two words
// come with a blank cell after them, which the reader turns back into the
// four places. An index has no orders at all and shows "n/a".
std::string OrdersCells(const StockwatchQuote& row, StockwatchLayout layout) {
  const Security& security = *row.security;
  const Quote& quote = row.quote;
  if (security.kind == SecurityKind::kIndex) return "<td>n/a</td>";
  if (!quote.hasOrders)
    return layout == StockwatchLayout::kBasic ? "<td>no orders</td><td> </td>"
                                              : "<td>no orders</td>";
  const Separators& separators = SeparatorsOf(layout);
  return "<td>" + std::to_string(quote.bidSize) + std::string(separators.sizeToPrice) +
         DecimalPrice(quote.bid, security.style) + std::string(separators.price) +
         DecimalPrice(quote.ask, security.style) + std::string(separators.sizeToPrice) +
         std::to_string(quote.askSize) + "</td>";
}

std::string Td(std::string_view text) {
  return "<td>" + std::string(text) + "</td>";
}

std::string OrEmpty(bool present, std::string text, StockwatchLayout layout) {
  return present ? std::move(text) : std::string(SeparatorsOf(layout).empty);
}

std::string DayRange(const StockwatchQuote& row, StockwatchLayout layout) {
  const Quote& quote = row.quote;
  const PriceStyle style = row.security->style;
  const std::string_view separator = SeparatorsOf(layout).price;
  return OrEmpty(quote.tradedToday,
                 DecimalPrice(quote.open, style) + std::string(separator) +
                     DecimalPrice(quote.high, style) + std::string(separator) +
                     DecimalPrice(quote.low, style),
                 layout);
}

std::string LastTradeCell(const Quote& quote) {
  if (quote.tradedToday) return TwentyFourHourTime(quote.lastTrade.minuteOfDay);
  return ShortDate(DateOfDay(quote.lastTrade.dayNumber));
}

std::string NewsCell(const StockwatchQuote& row, StockwatchLayout layout) {
  return OrEmpty(
      row.quote.hasNews,
      "<a href=\"/sw/news.dbm?symbol=" + HtmlEscape(row.security->hostSymbol) + "\">news</a>",
      layout);
}

std::string StockwatchPageHead(std::string_view title) {
  return "<html>\n<head>\n<title>Canada-Stockwatch: " + std::string(title) +
         "</title>\n</head>\n<body bgcolor=#ffffff>\n";
}

std::string CompanyFigure(bool present, double value) {
  return present ? Fixed(value, 2) : "&nbsp;";
}

}  // namespace

std::string StockwatchHeadingRow(StockwatchLayout layout) {
  if (layout == StockwatchLayout::kBasic)
    return "<tr><th>Sym-X</th><th>Bid - Ask</th><th>Last</th><th>Chg</th><th>%</th><th>Vol</th>"
           "<th>$Vol</th><th>#tr</th><th>Open-Hi-Lo</th><th>Year Hi-Lo</th><th>News</th></tr>";
  return "<tr><th>Sym-X</th><th align=center>Bid - Ask</th><th align=right>Last</th>"
         "<th align=right>Chg</th><th align=right>%</th><th align=right>Vol</th>"
         "<th align=right>$Vol</th><th align=right>#tr</th><th>Open-Hi-Lo</th>"
         "<th>Year Hi-Lo</th><th>last trade</th><th>News</th></tr>";
}

std::string StockwatchRow(const StockwatchQuote& row, StockwatchLayout layout, std::size_t index) {
  const Security& security = *row.security;
  const Quote& quote = row.quote;
  const PriceStyle style = security.style;
  const double change = quote.last - quote.previousClose;
  const std::string_view separator = SeparatorsOf(layout).price;
  std::string cells = Td(StockwatchRowSymbol(security.hostSymbol)) + OrdersCells(row, layout) +
                      Td(DecimalPrice(quote.last, style)) + Td(SignedDecimal(change, style)) +
                      Td(SignedPercent(change / quote.previousClose * 100)) +
                      Td(std::to_string(quote.volume)) +
                      Td(std::to_string(std::llround(quote.dollarVolume))) +
                      Td(std::to_string(quote.trades)) + Td(DayRange(row, layout)) +
                      Td(DecimalPrice(quote.yearHigh, style) + std::string(separator) +
                         DecimalPrice(quote.yearLow, style));
  if (layout == StockwatchLayout::kBasic)
    return "<tr>" + cells + Td(NewsCell(row, layout)) + "</tr>\n";
  const char* colour = index % 2 == 0 ? "#ffffff" : "#e8f0ff";
  return std::string("<tr bgcolor=") + colour + ">" + cells + Td(LastTradeCell(quote)) +
         Td(NewsCell(row, layout)) + "</tr>";
}

// The values row starts right after the headings row's "</tr>" with a bare
// "<tr>": a reader finds the values four characters past that end tag.
std::string StockwatchCompanyRows(const StockwatchQuote& row, MarketTime now) {
  const Security& security = *row.security;
  const std::optional<double> ratio = PriceEarningsRatio(security, row.quote);
  const std::optional<double> yield = DividendYield(security, row.quote);
  const std::optional<MarketDate> exDividend = LastExDividendDate(security, now.dayNumber);
  return "<table border=0 cellpadding=3>\n"
         "<tr><th>Name</th><th>EPS</th><th>P/E</th><th>Yield</th><th>Dividend</th>"
         "<th>Ex-div date</th></tr><tr>" +
         Td(HtmlEscape(security.name)) +
         Td(CompanyFigure(security.earnings != 0, security.earnings)) +
         Td(CompanyFigure(ratio.has_value(), ratio.value_or(0))) +
         Td(CompanyFigure(yield.has_value(), yield.value_or(0))) +
         Td(CompanyFigure(security.dividend > 0, security.dividend)) +
         Td(exDividend ? ShortDate(*exDividend) : "&nbsp;") + "</tr>\n</table>\n";
}

std::string StockwatchPage(const std::vector<StockwatchQuote>& quotes, StockwatchLayout layout,
                           bool withCompany, MarketTime now) {
  std::string page = StockwatchPageHead("Quotes") + "<h3>Canada-Stockwatch Quotes</h3>\n" +
                     "<table border=1 cellspacing=0 cellpadding=2>\n" +
                     StockwatchHeadingRow(layout) + "\n";
  for (std::size_t i = 0; i < quotes.size(); ++i)
    page += StockwatchRow(quotes[i], layout, i);
  // Rows of the trade-time layout share one line; the line ends before the
  // table does.
  if (layout == StockwatchLayout::kTradeTime && !quotes.empty()) page += "\n";
  page += "</table>\n";
  if (withCompany && quotes.size() == 1) page += "<br>\n" + StockwatchCompanyRows(quotes[0], now);
  return page + "<p>Quotes at " + TwentyFourHourTime(now.minuteOfDay) + " " +
         ShortDate(DateOfDay(now.dayNumber)) + ", Eastern time.</p>\n</body>\n</html>\n";
}

std::string StockwatchChartPage(std::int64_t unixSeconds) {
  std::string page = StockwatchPageHead("Index chart") +
                     "<h3>Market indices</h3>\n<table border=1 cellspacing=0>\n"
                     "<tr><th>Index</th><th>Last</th><th>Chg</th></tr>\n";
  for (const Security& security : Universe()) {
    if (security.kind != SecurityKind::kIndex) continue;
    const Quote quote = QuoteAt(security, unixSeconds);
    page += "<tr>" + Td(HtmlEscape(security.name)) + Td(DecimalPrice(quote.last, security.style)) +
            Td(SignedDecimal(quote.last - quote.previousClose, security.style)) + "</tr>\n";
  }
  return page + "</table>\n</body>\n</html>\n";
}

}  // namespace korvane::demo
