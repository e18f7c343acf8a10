/*
 * Builds Stockwatch quote pages from the sample listings and checks them in two ways: single rows
 * against their exact markup, and whole pages by reading the values back with the page_reading
 * helpers. Both layouts are covered, as they separate values differently and a reader needs other
 * rules for each. The remaining tests cover the company rows, a page without quotes and the chart
 * page.
 */
#include "demo/stockwatch_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_reading.h"
#include "sample_quotes.h"

namespace korvane::demo {
namespace {

using testing::Count;
using testing::kSampleDay;
using testing::kSampleMinute;
using testing::Replace;
using testing::StockwatchBasicRows;
using testing::StockwatchCompanyValues;
using testing::StockwatchTradeTimeRows;
using testing::Terminated;
using testing::WithoutTags;
using Rows = std::vector<std::vector<std::string>>;

// The same day as the last trades of the stock and the index, which therefore appear as 16:05,
// while the dormant listing's trade four days earlier appears as Dec 12.
constexpr MarketTime kNow{kSampleDay, kSampleMinute};

// One listing with orders, one without and one index, which together give the three forms of the
// order cell. Each security is held by pointer, and the pointers stay valid because the samples
// are constants at namespace scope.
std::vector<StockwatchQuote> ThreeQuotes() {
  return {{&testing::kSampleStock, testing::SampleStockQuote()},
          {&testing::kSampleDormant, testing::SampleDormantQuote()},
          {&testing::kSampleIndex, testing::SampleIndexQuote()}};
}

StockwatchQuote OneQuote() {
  return {&testing::kSampleStock, testing::SampleStockQuote()};
}

// The heading items of the page's first table row, split at its heading cells.
std::vector<std::string> HeadingItems(const std::string& page) {
  // The page must contain a table row; without one, substr throws std::out_of_range.
  const auto start = page.find("<tr");
  std::string row = page.substr(start, page.find("</tr>", start) - start);
  // A heading cell with attributes is cut into a plain opening tag and a second tag that holds the
  // attributes. The plain form then serves as the one split mark for both kinds of cell, and
  // WithoutTags removes the rest.
  row = Replace(Replace(row, "\n", ""), "<th ", "<th><");
  // The added tab ends the last item. Whatever stands before the first heading cell becomes an
  // item as well, which is why the expected lists begin with an empty text.
  return Terminated(WithoutTags(Replace(row, "<th>", "\t")) + "\t", "\t");
}

TEST(StockwatchPage, BasicRowSeparatesValuesInACellByBlanks) {
  EXPECT_EQ(StockwatchRow(OneQuote(), StockwatchLayout::kBasic, 0),
            "<tr><td>ABC - T</td><td>500 10.24 10.26 300</td><td>10.25</td><td>+0.25</td>"
            "<td>+2.50%</td><td>12345</td><td>126000</td><td>17</td><td>10.05 10.30 9.95</td>"
            "<td>12.50 8.75</td><td><a href=\"/sw/news.dbm?symbol=T:ABC\">news</a></td></tr>\n");
}

TEST(StockwatchPage, TradeTimeRowIsColouredAndUsesEntitySeparators) {
  // No line break ends this row, unlike the basic one, and the time of the last trade has a cell
  // of its own before the news.
  EXPECT_EQ(StockwatchRow(OneQuote(), StockwatchLayout::kTradeTime, 1),
            "<tr bgcolor=#e8f0ff><td>ABC - T</td>"
            "<td>500&nbsp;&nbsp;10.24&middot;10.26&nbsp;&nbsp;300</td><td>10.25</td>"
            "<td>+0.25</td><td>+2.50%</td><td>12345</td><td>126000</td><td>17</td>"
            "<td>10.05&middot;10.30&middot;9.95</td><td>12.50&middot;8.75</td><td>16:05</td>"
            "<td><a href=\"/sw/news.dbm?symbol=T:ABC\">news</a></td></tr>");
}

TEST(StockwatchPage, PageHasHeadAndStartsItsFirstTableWithTheHeadingRow) {
  for (const StockwatchLayout layout : {StockwatchLayout::kBasic, StockwatchLayout::kTradeTime}) {
    const std::string page = StockwatchPage(ThreeQuotes(), layout, false, kNow);
    EXPECT_NE(page.find("<head>"), std::string::npos);
    EXPECT_NE(page.find(">Sym-X<"), std::string::npos);
    // Comparing from the first row mark onwards shows that no other row comes before the headings,
    // which HeadingItems relies on.
    const auto firstRow = page.find("<tr");
    EXPECT_EQ(page.substr(firstRow, StockwatchHeadingRow(layout).size()),
              StockwatchHeadingRow(layout));
    // The company rows are switched off here, so just the quote table is closed.
    EXPECT_EQ(Count(page, "</table>"), 1u);
  }
}

TEST(StockwatchPage, BasicHeadingNamesElevenColumns) {
  const std::vector<std::string> expected = {"",    "Sym-X",      "Bid - Ask",  "Last",
                                             "Chg", "%",          "Vol",        "$Vol",
                                             "#tr", "Open-Hi-Lo", "Year Hi-Lo", "News"};
  EXPECT_EQ(HeadingItems(StockwatchPage(ThreeQuotes(), StockwatchLayout::kBasic, false, kNow)),
            expected);
}

TEST(StockwatchPage, TradeTimeHeadingAddsLastTradeBeforeNews) {
  const std::vector<std::string> expected = {
      "",     "Sym-X", "Bid - Ask",  "Last",       "Chg",        "%",   "Vol",
      "$Vol", "#tr",   "Open-Hi-Lo", "Year Hi-Lo", "last trade", "News"};
  EXPECT_EQ(HeadingItems(StockwatchPage(ThreeQuotes(), StockwatchLayout::kTradeTime, false, kNow)),
            expected);
}

TEST(StockwatchPage, BasicRowsReadBackValueByValue) {
  // The rows differ in length. The stock has 18 values; the dormant listing has 16, as one empty
  // open replaces open, high and low; the index has 15, as one n/a replaces four order values.
  const Rows expected = {
      {"ABC - T", "500", "10.24", "10.26", "300", "10.25", "+0.25", "+2.50%", "12345", "126000",
       "17", "10.05", "10.30", "9.95", "12.50", "8.75", "news", ""},
      // "no orders" fills the four order places; the empty open skips the day range.
      {"XYZ - V", "", "no orders", "", "", "0.500", "0.000", "0.00%", "0", "0", "0", "", "0.800",
       "0.300", "", ""},
      // "n/a" stands for all four order values of an index.
      {"$INDU - I", "n/a", "10050.00", "+50.00", "+0.50%", "0", "0", "0", "10010.00", "10060.50",
       "9990.25", "11000.00", "9000.00", "", ""},
  };
  EXPECT_EQ(
      StockwatchBasicRows(StockwatchPage(ThreeQuotes(), StockwatchLayout::kBasic, false, kNow)),
      expected);
}

TEST(StockwatchPage, TradeTimeRowsReadBackValueByValue) {
  // Here the text for missing orders takes one place instead of four, so the dormant row has 18 -
  // 3 - 2 = 13 values. The index row still has 15.
  const Rows expected = {
      {"ABC - T", "500", "10.24", "10.26", "300", "10.25", "+0.25", "+2.50%", "12345", "126000",
       "17", "10.05", "10.30", "9.95", "12.50", "8.75", "16:05", "news"},
      {"XYZ - V", "no orders", "0.500", "0.000", "0.00%", "0", "0", "0", "", "0.800", "0.300",
       "Dec 12", ""},
      {"$INDU - I", "n/a", "10050.00", "+50.00", "+0.50%", "0", "0", "0", "10010.00", "10060.50",
       "9990.25", "11000.00", "9000.00", "16:05", ""},
  };
  EXPECT_EQ(StockwatchTradeTimeRows(
                StockwatchPage(ThreeQuotes(), StockwatchLayout::kTradeTime, false, kNow)),
            expected);
}

TEST(StockwatchPage, TradeTimeRowsShareOneLine) {
  const std::string page = StockwatchPage(ThreeQuotes(), StockwatchLayout::kTradeTime, false, kNow);
  // The blank in the search text matters: the heading row's tag has no attributes, so the search
  // passes over it and stops at a quote row.
  const auto first = page.find("<tr ");
  const std::string rows = page.substr(first, page.find("</table>") - first);
  // The single break is the one after the last row, so a reader that splits the page by lines gets
  // all three quotes in one piece.
  EXPECT_EQ(Count(rows, "\n"), 1u);
  EXPECT_TRUE(rows.ends_with("</tr>\n"));
}

TEST(StockwatchPage, SingleQuotePageEndsWithTheCompanyRows) {
  for (const StockwatchLayout layout : {StockwatchLayout::kBasic, StockwatchLayout::kTradeTime}) {
    const std::string page = StockwatchPage({OneQuote()}, layout, true, kNow);
    // The values are name, earnings, price/earnings, yield, dividend and ex-dividend date. The
    // ratios use the last price of 10.25; the previous close would give 10.00 / 0.50 = 20.00
    // instead.
    const std::vector<std::string> expected = {"Abc Test Corp.", "0.50", "20.50",
                                               "3.90",           "0.40", "Oct 15"};
    EXPECT_EQ(StockwatchCompanyValues(page), expected);
    // The values row follows the headings row without a line break.
    EXPECT_NE(page.find("<th>Ex-div date</th></tr><tr><td>"), std::string::npos);
  }
}

TEST(StockwatchPage, CompanyFiguresThatDoNotApplyAreBlank) {
  const std::string page = StockwatchPage({{&testing::kSampleIndex, testing::SampleIndexQuote()}},
                                          StockwatchLayout::kBasic, true, kNow);
  // The index has zero earnings and dividend. Its cells stay in the row as empty texts, so the
  // later ones keep their positions.
  const std::vector<std::string> expected = {"Test Average", "", "", "", "", ""};
  EXPECT_EQ(StockwatchCompanyValues(page), expected);
}

TEST(StockwatchPage, PageWithSeveralQuotesHasNoCompanyRows) {
  // The company rows are asked for, but three quotes suppress them.
  const std::string page = StockwatchPage(ThreeQuotes(), StockwatchLayout::kBasic, true, kNow);
  EXPECT_EQ(page.find("<th>Name</th>"), std::string::npos);
}

TEST(StockwatchPage, PageWithoutQuotesStillHasHeadingAndTableEnd) {
  // Company rows are asked for here too, with no quote to take them from; the page must still be
  // complete.
  const std::string page = StockwatchPage({}, StockwatchLayout::kTradeTime, true, kNow);
  EXPECT_NE(page.find(">Sym-X<"), std::string::npos);
  EXPECT_EQ(page.find("<tr "), std::string::npos);
  EXPECT_NE(page.find("</table>"), std::string::npos);
}

TEST(StockwatchPage, ChartPageListsTheIndices) {
  // Takes seconds in UTC, where the quote pages take a market day and minute.
  const std::string page = StockwatchChartPage(testing::kSampleTime);
  EXPECT_NE(page.find("<head>"), std::string::npos);
  EXPECT_NE(page.find("Toronto Composite Index"), std::string::npos);
  EXPECT_NE(page.find("Industrial Average"), std::string::npos);
}

}  // namespace
}  // namespace korvane::demo
