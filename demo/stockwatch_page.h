#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::demo {

// Stockwatch writes its quote table in one of two layouts. The basic layout
// separates the values inside a cell by blanks and puts each row on a line
// of its own; the trade-time layout adds a "last trade" column, colours its
// rows, separates values by "&nbsp;&nbsp;" and "&middot;" and keeps all rows
// on one line.
enum class StockwatchLayout { kBasic, kTradeTime };

struct StockwatchQuote {
  const Security* security = nullptr;
  Quote quote;
};

// The quote page: "<head>", a table whose first row is the heading row
// (">Sym-X<" and the other column headings), one row per quote, "</table>";
// for a page with one quote, a second table with the company headings row
// and, right after it, the company values row.
std::string StockwatchPage(const std::vector<StockwatchQuote>& quotes, StockwatchLayout layout,
                           bool withCompany, MarketTime now);

std::string StockwatchHeadingRow(StockwatchLayout layout);
std::string StockwatchRow(const StockwatchQuote& quote, StockwatchLayout layout, std::size_t index);
std::string StockwatchCompanyRows(const StockwatchQuote& quote, MarketTime now);

// The index page that a quote client opens in its browser view on start.
std::string StockwatchChartPage(std::int64_t unixSeconds);

}  // namespace korvane::demo
