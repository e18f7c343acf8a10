#include "demo/canoe_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/site_symbols.h"
#include "page_reading.h"
#include "sample_quotes.h"

namespace korvane::demo {
namespace {

using testing::CanoeCells;
using testing::Count;
using testing::kSampleTime;

std::string QuoteSection(const std::string& page) {
  const auto start = page.find("Current Quotes");
  return page.substr(start, page.find("<BR>", start) - start);
}

TEST(CanoePage, QuoteSectionHoldsTheThirtyThreeCellsInOrder) {
  const std::string page = CanoePage("ABC-T", testing::kSampleStock, testing::SampleStockQuote());
  const std::vector<std::string> expected = {"Abc Test Corp.",
                                             "Symbol",
                                             "ABC",
                                             "Last Traded",
                                             "4:05pm",
                                             "Exchange",
                                             "TSE",
                                             "EPS",
                                             "0.50",
                                             "Day High",
                                             "10.30",
                                             "P/E Ratio",
                                             "20.50",
                                             "Day Low",
                                             "9.95",
                                             "Dividend",
                                             "0.40",
                                             "Last",
                                             "10.25",
                                             "Change",
                                             "+0.25",
                                             "Volume",
                                             "12,345",
                                             "Trades",
                                             "17",
                                             "Bid",
                                             "10.24",
                                             "Ask",
                                             "10.26",
                                             "52-Week Range",
                                             "High / Low",
                                             "12.50",
                                             "8.75"};
  EXPECT_EQ(CanoeCells(page), expected);
}

TEST(CanoePage, EveryCellEndsInUpperCaseEndTag) {
  const std::string section =
      QuoteSection(CanoePage("ABC-T", testing::kSampleStock, testing::SampleStockQuote()));
  EXPECT_EQ(Count(section, "</TD>"), 33u);
  EXPECT_EQ(Count(section, "</td>"), 0u);
  EXPECT_EQ(Count(section, "\t"), 0u);
}

TEST(CanoePage, IndexUsesItsGroupLetterAndNotAvailableValues) {
  const std::vector<std::string> cells =
      CanoeCells(CanoePage("$INDUI", testing::kSampleIndex, testing::SampleIndexQuote()));
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_EQ(cells[2], "$INDU");
  EXPECT_EQ(cells[6], "I");
  EXPECT_EQ(cells[8], "N/A");   // earnings
  EXPECT_EQ(cells[22], "N/A");  // volume
  EXPECT_EQ(cells[26], "N/A");  // bid
  EXPECT_EQ(cells[18], "10050.00");
  EXPECT_EQ(cells[20], "+50.00");
}

TEST(CanoePage, DormantListingShowsTheDayOfItsLastTrade) {
  const std::vector<std::string> cells =
      CanoeCells(CanoePage("XYZ.V", testing::kSampleDormant, testing::SampleDormantQuote()));
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_EQ(cells[4], "Dec 12");
  EXPECT_EQ(cells[6], "V");
  EXPECT_EQ(cells[10], "N/A");  // day high
  EXPECT_EQ(cells[20], "0.000");
  EXPECT_EQ(cells[22], "0");
  EXPECT_EQ(cells[26], "N/A");
}

TEST(CanoePage, UnknownSymbolGivesAPageWithoutQuotes) {
  const std::string page = CanoePageFor("BADSYM-T", kSampleTime);
  EXPECT_EQ(page.find("Current Quotes"), std::string::npos);
  EXPECT_NE(page.find("BADSYM-T"), std::string::npos);
}

TEST(CanoePage, ExchangeCellIsTseForTorontoAndThePrefixLetterElsewhere) {
  for (const Security& security : Universe()) {
    const std::string symbol = CanoeSymbol(security.hostSymbol);
    if (symbol.empty()) continue;
    const std::vector<std::string> cells = CanoeCells(CanoePageFor(symbol, kSampleTime));
    ASSERT_EQ(cells.size(), 33u) << symbol;
    const std::string prefix(HostPrefix(security.hostSymbol));
    EXPECT_EQ(cells[6], prefix == "T" ? "TSE" : prefix) << symbol;
    EXPECT_EQ(cells[2], std::string(HostCode(security.hostSymbol))) << symbol;
  }
}

TEST(CanoePage, PricesAreDecimalEvenForSixteenthsListings) {
  const std::vector<std::string> cells =
      CanoeCells(CanoePage("AB-N", testing::kSampleSixteenths, testing::SampleSixteenthsQuote()));
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_EQ(cells[18], "12.375");
  EXPECT_EQ(cells[20], "-1.375");
  EXPECT_EQ(cells[26], "12.3125");
}

}  // namespace
}  // namespace korvane::demo
