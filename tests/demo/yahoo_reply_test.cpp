/*
 * Checks the comma-separated reply that stands in for Yahoo's quote download. Single lines are
 * compared in full for a stock, a listing in fractions, an index, a dormant listing and the two
 * kinds of symbol without a quote. Whole replies are then split into lines and fields to show that
 * each requested symbol gives one line of twenty fields, whatever the symbol contains.
 */
#include "demo/yahoo_reply.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "demo/site_symbols.h"
#include "page_reading.h"
#include "sample_quotes.h"

namespace korvane::demo {
namespace {

using testing::Count;
using testing::kSampleTime;
using testing::Terminated;

// Splits at every comma, quoted or not, so a comma inside a text counts as an extra field. The
// added comma ends the last field.
std::vector<std::string> Fields(const std::string& line) {
  return Terminated(line + ",", ",");
}

TEST(YahooReply, QuoteLineCarriesTwentyFieldsInFormatOrder) {
  EXPECT_EQ(YahooQuoteLine("ABC.TO", testing::kSampleStock, testing::SampleStockQuote()),
            "\"ABC.TO\",\"TORONTO\",\"N/A\",10.25,10.24,10.26,+0.25,\"+2.50%\",12345,"
            "\"12/16/2026\",\"4:05pm\",10.05,10.30,9.95,12.50,8.75,0.40,0.50,20.50,3.90\r\n");
}

TEST(YahooReply, SixteenthsListingIsWrittenInFractions) {
  // A whole number is written without a fraction (20) and a value below one without a whole part
  // (1/2). The percentage stays decimal even here.
  EXPECT_EQ(YahooQuoteLine("AB", testing::kSampleSixteenths, testing::SampleSixteenthsQuote()),
            "\"AB\",\"NYSE\",\"N/A\",12-3/8,12-5/16,12-7/16,-1-3/8,\"-10.00%\",12345,"
            "\"12/16/2026\",\"4:05pm\",13-1/2,13-3/4,12-1/4,20,1/2,N/A,N/A,N/A,N/A\r\n");
}

TEST(YahooReply, IndexHasNoOrdersVolumeOrCompanyFigures) {
  // Orders of an index are N/A, but its volume is the number 0.
  EXPECT_EQ(YahooQuoteLine("^DJI", testing::kSampleIndex, testing::SampleIndexQuote()),
            "\"^DJI\",\"NYSE\",\"N/A\",10050.00,N/A,N/A,+50.00,\"+0.50%\",0,"
            "\"12/16/2026\",\"4:05pm\",10010.00,10060.50,9990.25,11000.00,9000.00,N/A,N/A,N/A,N/A"
            "\r\n");
}

TEST(YahooReply, DormantListingShowsItsLastTradingDayAndNoDayRange) {
  // The unchanged price gives 0.000 with no plus sign, and the half-cent style shows three
  // decimals.
  EXPECT_EQ(YahooQuoteLine("XYZ.V", testing::kSampleDormant, testing::SampleDormantQuote()),
            "\"XYZ.V\",\"VANCOUVER\",\"N/A\",0.500,N/A,N/A,0.000,\"0.00%\",0,"
            "\"12/12/2026\",\"2:38pm\",N/A,N/A,N/A,0.800,0.300,N/A,-0.01,N/A,N/A\r\n");
}

TEST(YahooReply, UnknownSymbolHasExchangeNotAvailableAndLookUpText) {
  // Fields that are quoted in a normal line stay quoted when they hold N/A, so a reader can treat
  // both kinds of line alike.
  EXPECT_EQ(YahooUnknownLine("BADSYM.TO"),
            "\"BADSYM.TO\",\"N/A\",\"No such ticker symbol. <a href=/l?s=BADSYM.TO>Look up</a>\","
            "N/A,N/A,N/A,N/A,\"N/A\",N/A,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n");
}

TEST(YahooReply, ChangedSymbolNamesTheNewSymbolInALink) {
  EXPECT_EQ(YahooChangedLine("OLDCO.TO", "NWC.TO"),
            "\"OLDCO.TO\",\"N/A\",\"Ticker symbol has changed to: <a href=/q?s=NWC.TO>NWC.TO</a>\","
            "N/A,N/A,N/A,N/A,\"N/A\",N/A,\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A\r\n");
}

TEST(YahooReply, SpecialSymbolsAnswerAsUnknownOrChanged) {
  const std::string reply = YahooReply({"BADSYM.TO", "OLDCO.TO"}, kSampleTime);
  // The reply is the plain sequence of lines in request order, with nothing before, between or
  // after them.
  EXPECT_EQ(reply, YahooUnknownLine("BADSYM.TO") + YahooChangedLine("OLDCO.TO", "NWC.TO"));
}

TEST(YahooReply, EchoedSymbolCannotShiftTheFields) {
  // The symbol is echoed twice, as the first field and inside the look-up text. If the comma of
  // the first symbol came through both times, its line would split into 22 fields.
  const std::vector<std::string> lines =
      Terminated(YahooReply({"A,B\"C<D>", "E\nF"}, kSampleTime), "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines)
    EXPECT_EQ(Fields(line).size(), 20u) << line;
}

// Every listing of the universe, in one batch: each comes back on a line of
// its own, in request order, with the fields quoted where the format says.
TEST(YahooReply, WholeUniverseGivesOneWellFormedLinePerSymbol) {
  std::vector<std::string> symbols;
  for (const Security& security : Universe())
    if (CarriersOf(security).yahoo) symbols.push_back(YahooSymbol(security));
  const std::string reply = YahooReply(symbols, kSampleTime);
  // Equal counts mean that no line feed stands without its carriage return.
  EXPECT_EQ(Count(reply, "\n"), Count(reply, "\r\n"));
  EXPECT_TRUE(reply.ends_with("\r\n"));
  const std::vector<std::string> lines = Terminated(reply, "\r\n");
  // Must hold before the loop, which uses the same index for lines and symbols.
  ASSERT_EQ(lines.size(), symbols.size());
  const std::set<std::string> exchanges = {"\"TORONTO\"", "\"NasdaqNM\"",  "\"NYSE\"",
                                           "\"AMEX\"",    "\"VANCOUVER\"", "\"ALBERTA\"",
                                           "\"MONTREAL\""};
  // Field numbers counted from 1: symbol, exchange, message, percent change, date and time. The
  // vector counts from 0, hence the f - 1 below.
  const std::set<std::size_t> quoted = {1, 2, 3, 8, 10, 11};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> fields = Fields(lines[i]);
    ASSERT_EQ(fields.size(), 20u) << lines[i];
    EXPECT_EQ(fields[0], "\"" + symbols[i] + "\"");
    EXPECT_TRUE(exchanges.contains(fields[1])) << lines[i];
    EXPECT_EQ(fields[2], "\"N/A\"");
    // The last price must be present for every listing, dormant ones included.
    EXPECT_NE(fields[3], "N/A") << lines[i];
    for (std::size_t f = 1; f <= fields.size(); ++f) {
      const std::string& field = fields[f - 1];
      const bool isQuoted = field.size() >= 2 && field.front() == '"' && field.back() == '"';
      EXPECT_EQ(isQuoted, quoted.contains(f)) << "field " << f << " of " << lines[i];
    }
    EXPECT_TRUE(fields[7].ends_with("%\"")) << lines[i];
  }
}

}  // namespace
}  // namespace korvane::demo
