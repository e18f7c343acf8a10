#include "demo/demo_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/yahoo_reply.h"
#include "page_reading.h"
#include "sample_quotes.h"

namespace korvane::demo {
namespace {

using testing::Count;
using testing::kSampleTime;
using testing::Terminated;

constexpr char kYahooPath[] = "/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=";
constexpr char kCanoePath[] = "/fq/canoe/quote?key=&mode=Quote&symbols=";
constexpr char kStockwatchPath[] = "/sw/quote.dbm?symbol=";

HttpRequest Get(const std::string& path, const std::string& method = "GET") {
  HttpRequest request;
  request.method = method;
  request.target = path;
  request.path = path;
  return request;
}

DemoSiteOptions At(std::int64_t unixSeconds, LayoutChoice layout = LayoutChoice::kAlternate) {
  return OptionsAt([unixSeconds] { return unixSeconds; }, layout);
}

class DemoSiteTest : public ::testing::Test {
 protected:
  HttpResponse Fetch(const std::string& path) { return site_.Handle(Get(path)); }

  DemoSite site_{At(kSampleTime)};
};

TEST_F(DemoSiteTest, YahooPathAnswersOneLinePerSymbol) {
  const HttpResponse response = Fetch(std::string(kYahooPath) + "ABC.TO+ABCD+%5EDJI+^TSE");
  EXPECT_EQ(response.status, 200);
  const std::vector<std::string> lines = Terminated(response.body, "\r\n");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].starts_with("\"ABC.TO\",\"TORONTO\","));
  EXPECT_TRUE(lines[1].starts_with("\"ABCD\",\"NasdaqNM\","));
  EXPECT_TRUE(lines[2].starts_with("\"^DJI\","));
  EXPECT_TRUE(lines[3].starts_with("\"^TSE\",\"TORONTO\","));
}

TEST_F(DemoSiteTest, CanoePathAnswersAQuotePage) {
  const HttpResponse response = Fetch(std::string(kCanoePath) + "ABC-T");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(testing::CanoeCells(response.body).size(), 33u);
}

TEST_F(DemoSiteTest, CanoeLooksAtTheFirstSymbolOnly) {
  const HttpResponse response = Fetch(std::string(kCanoePath) + "ABCD-O+ABC-T");
  const std::vector<std::string> cells = testing::CanoeCells(response.body);
  ASSERT_EQ(cells.size(), 33u);
  EXPECT_EQ(cells[2], "ABCD");
}

TEST_F(DemoSiteTest, CanoeDoesNotKnowUnknownSymbols) {
  EXPECT_EQ(Fetch(std::string(kCanoePath) + "NOSUCH-T").body.find("Current Quotes"),
            std::string::npos);
  EXPECT_EQ(Fetch(kCanoePath).body.find("Current Quotes"), std::string::npos);
}

TEST_F(DemoSiteTest, StockwatchPathAnswersAQuotePage) {
  const HttpResponse response =
      Fetch(std::string(kStockwatchPath) + "T:ABC+Q:ABCD+I:%24INDU&layout=basic");
  EXPECT_EQ(response.status, 200);
  const auto rows = testing::StockwatchBasicRows(response.body);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][0], "ABC - T");
  EXPECT_EQ(rows[1][0], "ABCD - Q");
  EXPECT_EQ(rows[2][0], "$INDU - I");
}

TEST_F(DemoSiteTest, StockwatchLeavesOutUnknownSymbols) {
  const HttpResponse response =
      Fetch(std::string(kStockwatchPath) + "T:ABC+T:BADSYM+T:OLDCO&layout=basic");
  const auto rows = testing::StockwatchBasicRows(response.body);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "ABC - T");
  EXPECT_EQ(response.body.find("<th>Name</th>"), std::string::npos);
}

TEST_F(DemoSiteTest, StockwatchQuotesAtMostTenSymbols) {
  const HttpResponse response = Fetch(
      std::string(kStockwatchPath) +
      "T:ABC+T:NBK+T:CRW+T:PRX+T:HVS+T:TMB+T:NWC+T:BRL+Q:ABCD+Q:QFNT+Q:BRGT+Q:HLXR&layout=trade");
  const auto rows = testing::StockwatchTradeTimeRows(response.body);
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[9][0], "QFNT - Q");
}

TEST_F(DemoSiteTest, SingleStockwatchSymbolBringsCompanyRows) {
  const HttpResponse response = Fetch(std::string(kStockwatchPath) + "T:NBK");
  const std::vector<std::string> values = testing::StockwatchCompanyValues(response.body);
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[0], "Northbrook Bank of Commerce");
  EXPECT_EQ(values[1], "5.12");
  EXPECT_EQ(values[4], "2.20");
}

TEST_F(DemoSiteTest, ChartPageIsServed) {
  const HttpResponse response = Fetch("/sw/qqidx.dbm?");
  EXPECT_EQ(response.status, 200);
  EXPECT_NE(response.body.find("<head>"), std::string::npos);
}

TEST_F(DemoSiteTest, UnknownPathsAreNotFound) {
  for (const char* path : {"/", "/d/quotes.csv?s=ABC.TO", "/sw/quote?symbol=T:ABC",
                           "/fq/canoe/quotes?symbols=ABC-T", "/sw/quote.dbm/x?symbol=T:ABC"}) {
    const HttpResponse response = Fetch(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.reason, "Not Found") << path;
  }
}

TEST_F(DemoSiteTest, OnlyGetAndHeadAreAnswered) {
  EXPECT_EQ(site_.Handle(Get("/sw/qqidx.dbm?", "POST")).status, 405);
  EXPECT_EQ(site_.Handle(Get("/sw/qqidx.dbm?", "HEAD")).status, 200);
}

TEST(DemoSite, SameMinuteSameReplyNextMinuteAnother) {
  const std::string path = std::string(kYahooPath) + "ABC.TO+ABCD+KTLb.TO+AB+^IXIC";
  DemoSite first(At(kSampleTime));
  DemoSite sameMinute(At(kSampleTime + 59));
  DemoSite nextMinute(At(kSampleTime + 60));
  const std::string body = first.Handle(Get(path)).body;
  EXPECT_EQ(sameMinute.Handle(Get(path)).body, body);
  EXPECT_NE(nextMinute.Handle(Get(path)).body, body);
}

TEST(DemoSite, AlternateLayoutFollowsTheMinute) {
  const std::string path = std::string(kStockwatchPath) + "T:ABC+T:NBK";
  DemoSite evenMinute(At(kSampleTime - 60));
  DemoSite oddMinute(At(kSampleTime));
  EXPECT_EQ(evenMinute.Handle(Get(path)).body.find(">last trade<"), std::string::npos);
  EXPECT_NE(oddMinute.Handle(Get(path)).body.find(">last trade<"), std::string::npos);
}

TEST(DemoSite, LayoutOptionAndParameterChooseTheLayout) {
  const std::string path = std::string(kStockwatchPath) + "T:ABC";
  DemoSite basic(At(kSampleTime, LayoutChoice::kBasic));
  DemoSite tradeTime(At(kSampleTime - 60, LayoutChoice::kTradeTime));
  EXPECT_EQ(basic.Handle(Get(path)).body.find(">last trade<"), std::string::npos);
  EXPECT_NE(tradeTime.Handle(Get(path)).body.find(">last trade<"), std::string::npos);
  EXPECT_NE(basic.Handle(Get(path + "&layout=trade")).body.find(">last trade<"), std::string::npos);
  EXPECT_EQ(
      tradeTime.Handle(Get("/sw/quote.dbm?layout=basic&symbol=T:ABC")).body.find(">last trade<"),
      std::string::npos);
}

// Page-level special symbols act alike on all three sites.
struct FaultCase {
  const char* name;
  const char* yahoo;
  const char* canoe;
  const char* stockwatch;
};

constexpr FaultCase kFaultSymbols[] = {
    {"empty", "EMPTY.TO", "EMPTY-T", "T:EMPTY"}, {"down", "DOWN.TO", "DOWN-T", "T:DOWN"},
    {"proxy", "PROXY.TO", "PROXY-T", "T:PROXY"}, {"hangup", "HANGUP.TO", "HANGUP-T", "T:HANGUP"},
    {"stuck", "STUCK.TO", "STUCK-T", "T:STUCK"},
};

std::vector<std::string> PathsFor(const FaultCase& c) {
  return {std::string(kYahooPath) + "ABC.TO+" + c.yahoo, std::string(kCanoePath) + c.canoe,
          std::string(kStockwatchPath) + "T:ABC+" + c.stockwatch};
}

TEST_F(DemoSiteTest, EmptySymbolGivesAnEmptyReply) {
  for (const std::string& path : PathsFor(kFaultSymbols[0])) {
    const HttpResponse response = Fetch(path);
    EXPECT_EQ(response.status, 200) << path;
    EXPECT_TRUE(response.body.empty()) << path;
    EXPECT_FALSE(response.closeWithoutReply);
  }
}

TEST_F(DemoSiteTest, DownSymbolGivesTheUnavailabilityNoticeWithoutHead) {
  for (const std::string& path : PathsFor(kFaultSymbols[1])) {
    const HttpResponse response = Fetch(path);
    EXPECT_NE(response.body.find("Service Temporarily Unavailable"), std::string::npos) << path;
    EXPECT_EQ(response.body.find("<head>"), std::string::npos) << path;
  }
}

TEST_F(DemoSiteTest, ProxySymbolGivesAProxyErrorPage) {
  for (const std::string& path : PathsFor(kFaultSymbols[2]))
    EXPECT_NE(Fetch(path).body.find("Proxy Client Configuration"), std::string::npos) << path;
}

TEST_F(DemoSiteTest, HangUpSymbolClosesWithoutReply) {
  for (const std::string& path : PathsFor(kFaultSymbols[3]))
    EXPECT_TRUE(Fetch(path).closeWithoutReply) << path;
}

TEST_F(DemoSiteTest, StuckSymbolIsNeverReady) {
  for (const std::string& path : PathsFor(kFaultSymbols[4]))
    for (int attempt = 0; attempt < 12; ++attempt) {
      const HttpResponse response = Fetch(path);
      EXPECT_EQ(response.body, "Please wait...\r\n") << path;
      EXPECT_EQ(response.body.find("<head>"), std::string::npos);
    }
}

TEST_F(DemoSiteTest, FirstFaultOfTheOrderWins) {
  EXPECT_TRUE(Fetch(std::string(kStockwatchPath) + "T:EMPTY+T:HANGUP").closeWithoutReply);
  EXPECT_TRUE(Fetch(std::string(kStockwatchPath) + "T:DOWN+T:EMPTY").body.empty());
  EXPECT_NE(Fetch(std::string(kStockwatchPath) + "T:SLOW+T:DOWN").body.find("Unavailable"),
            std::string::npos);
}

TEST_F(DemoSiteTest, SlowBatchWaitsThreeTimesThenServesThePageAndStartsOver) {
  const std::string path = std::string(kStockwatchPath) + "T:SLOW+T:ABC";
  for (int round = 0; round < 2; ++round) {
    for (int wait = 0; wait < kNotReadyRepeats; ++wait)
      EXPECT_EQ(Fetch(path).body, "Please wait...\r\n") << "round " << round << " wait " << wait;
    const std::string page = Fetch(path).body;
    EXPECT_NE(page.find("<head>"), std::string::npos);
    EXPECT_NE(page.find("<td>ABC - T</td>"), std::string::npos);
  }
}

TEST_F(DemoSiteTest, SlowBatchesAreCountedOneByOne) {
  const std::string first = std::string(kStockwatchPath) + "T:SLOW+T:ABC";
  const std::string second = std::string(kStockwatchPath) + "T:SLOW+T:NBK";
  for (int wait = 0; wait < kNotReadyRepeats; ++wait)
    Fetch(first);
  EXPECT_EQ(Fetch(second).body, "Please wait...\r\n");
  EXPECT_NE(Fetch(first).body.find("<head>"), std::string::npos);
  // Another site object keeps its own count.
  DemoSite other(At(kSampleTime));
  EXPECT_EQ(other.Handle(Get(first)).body, "Please wait...\r\n");
}

TEST_F(DemoSiteTest, SlowSymbolDelaysYahooAndCanoeToo) {
  EXPECT_EQ(Fetch(std::string(kYahooPath) + "SLOW.TO").body, "Please wait...\r\n");
  EXPECT_EQ(Fetch(std::string(kCanoePath) + "SLOW-T").body, "Please wait...\r\n");
}

TEST_F(DemoSiteTest, YahooMarksUnknownAndChangedSymbolsLineByLine) {
  const HttpResponse response = Fetch(std::string(kYahooPath) + "BADSYM.TO+ABC.TO+OLDCO.TO");
  const std::vector<std::string> lines = Terminated(response.body, "\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0] + "\r\n", YahooUnknownLine("BADSYM.TO"));
  EXPECT_TRUE(lines[1].starts_with("\"ABC.TO\",\"TORONTO\",\"N/A\","));
  EXPECT_EQ(lines[2] + "\r\n", YahooChangedLine("OLDCO.TO", "NWC.TO"));
}

TEST_F(DemoSiteTest, ContentTypesSuitEachReply) {
  EXPECT_EQ(Fetch(std::string(kYahooPath) + "ABC.TO").contentType, "text/csv; charset=utf-8");
  EXPECT_EQ(Fetch(std::string(kCanoePath) + "ABC-T").contentType, "text/html; charset=utf-8");
  EXPECT_EQ(Count(Fetch(std::string(kStockwatchPath) + "T:ABC").contentType, "text/html"), 1u);
}

}  // namespace
}  // namespace korvane::demo
