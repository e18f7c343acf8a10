#include "server/quote_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sites/site_table.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/no_pages.h"
#include "support/warning_recorder.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using testing_support::EventLog;

// Stands in for the download window: records the calls and lets the test
// raise the window's events.
class FakeWindow : public DownloadWindow {
 public:
  explicit FakeWindow(DownloadWindowEvents& events) : events(events) {}
  void StartDownload(const Variant& vSymbols) override { started.push_back(vSymbols); }
  void CancelDownload() override { ++cancels; }
  void ShowOriginal() override { ++showOriginals; }
  void Release() override { released = true; }

  DownloadWindowEvents& events;
  std::vector<Variant> started;
  int cancels = 0;
  int showOriginals = 0;
  bool released = false;
};

using testing_support::NoPages;

class QuoteServerTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }

  std::unique_ptr<QuoteServer> NewServer(EventLog& host) {
    return std::make_unique<QuoteServer>(
        host,
        [this](DownloadWindowEvents& events) {
          windows.push_back(std::make_shared<FakeWindow>(events));
          return windows.back();
        },
        [this](std::int32_t webSite) { return CreateProcessor(webSite, pages); });
  }

  // What the download loop does before it hands a reply on.
  void HandOn(const std::string& reply, std::size_t window = 0) {
    gQuotes = Variant::Null();
    windows.at(window)->events.DownloadComplete(reply);
  }

  NoPages pages;
  std::vector<std::shared_ptr<FakeWindow>> windows;
  EventLog host;
};

TEST_F(QuoteServerTest, CreationMarksThatNoSiteIsChosenAndTouchesNothingElse) {
  WriteSiteProfile(vlYahoo, 200, "http://y/");
  auto server = NewServer(host);
  EXPECT_EQ(gWebSite, kNoWebSite);
  EXPECT_EQ(gBatchSize, 200);
  EXPECT_EQ(gQuoteUrl, "http://y/");
}

TEST_F(QuoteServerTest, ChoosingASiteWritesItsProfileAtOnce) {
  auto server = NewServer(host);
  server->SetWebSite(vlCanoe);
  EXPECT_EQ(gWebSite, vlCanoe);
  EXPECT_EQ(gBatchSize, 1);
  EXPECT_TRUE(gQuoteUrl.ends_with("/fq/canoe/quote?key=&mode=Quote&symbols="));
  server->SetWebSite(vlStockwatch);
  EXPECT_EQ(gBatchSize, 10);
  EXPECT_TRUE(gQuoteUrl.ends_with("/sw/quote.dbm?symbol="));
  server->SetWebSite(vlYahoo);
  EXPECT_EQ(gBatchSize, 200);
  EXPECT_TRUE(gQuoteUrl.ends_with("/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s="));
}

TEST_F(QuoteServerTest, ChoosingTheSameSiteAgainKeepsItsProcessor) {
  auto server = NewServer(host);
  server->SetWebSite(vlYahoo);
  const IProcessing* first = gProcessor.get();
  server->SetWebSite(vlYahoo);
  EXPECT_EQ(gProcessor.get(), first);
}

TEST_F(QuoteServerTest, AValueOutsideTheSitesChangesNothing) {
  auto server = NewServer(host);
  server->SetWebSite(vlCanoe);
  const IProcessing* chosen = gProcessor.get();
  const auto pastTheTable = static_cast<std::int32_t>(WebSites().size());
  for (std::int32_t value : {pastTheTable, -1, 100}) {
    server->SetWebSite(value);
    EXPECT_EQ(gProcessor.get(), chosen);
    EXPECT_EQ(gWebSite, vlCanoe);
    EXPECT_EQ(gBatchSize, 1);
  }
  EXPECT_THAT(host.lines, ::testing::IsEmpty());
}

TEST_F(QuoteServerTest, ASecondServerSharesTheStateButStartsWithoutASite) {
  auto first = NewServer(host);
  first->SetWebSite(vlYahoo);
  const IProcessing* firstProcessor = gProcessor.get();
  EventLog otherHost;
  auto second = NewServer(otherHost);
  EXPECT_EQ(gWebSite, kNoWebSite);
  EXPECT_EQ(gBatchSize, 200);
  second->SetWebSite(vlYahoo);
  EXPECT_NE(gProcessor.get(), firstProcessor);
  EXPECT_EQ(gWebSite, vlYahoo);
}

TEST_F(QuoteServerTest, CallsGoToTheServersOwnWindow) {
  auto server = NewServer(host);
  server->StartDownload(Variant("T:ABC"));
  server->StartDownload();
  server->CancelDownload();
  server->ShowOriginal();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_THAT(windows[0]->started, ElementsAre(Variant("T:ABC"), Variant::Missing()));
  EXPECT_EQ(windows[0]->cancels, 1);
  EXPECT_EQ(windows[0]->showOriginals, 1);
}

TEST_F(QuoteServerTest, StatusTextsAndTheEndOfARunAreRelayed) {
  auto server = NewServer(host);
  windows[0]->events.StatusChange("Idle");
  windows[0]->events.DownloadAllDone();
  EXPECT_THAT(host.lines, ElementsAre("status: Idle", "all done"));
}

TEST_F(QuoteServerTest, AReplyWithoutQuotesGivesAStatusText) {
  auto server = NewServer(host);
  server->SetWebSite(vlCanoe);
  HandOn("<html>no quote section here</html>");
  EXPECT_THAT(host.lines, ElementsAre("status: No quotes downloaded."));
}

// The many-headings page would make millions of cells from 10 KB: the host
// hears of no quotes, as for any reply without them, and no table at all.
TEST_F(QuoteServerTest, AReplyWhoseTableOutgrowsItsBoundGivesNoQuotes) {
  testing_support::WarningRecorder warnings;
  auto server = NewServer(host);
  server->SetWebSite(vlStockwatch);
  HandOn(testing_support::Fixture("stockwatch/many_bid_ask_headings.htm"));
  EXPECT_THAT(host.lines, ElementsAre("status: No quotes downloaded."));
  EXPECT_TRUE(gQuotes.IsNull());
  EXPECT_EQ(warnings.messages().size(), 1u);
}

TEST_F(QuoteServerTest, ATableWithTheNamesRowAloneIsStillRaised) {
  auto server = NewServer(host);
  server->SetWebSite(vlYahoo);
  HandOn("no line ends with a carriage return here\n");
  ASSERT_THAT(host.lines, ElementsAre("table"));
  const SafeArray& table = host.tables[0].AsArray();
  EXPECT_EQ(table.Bounds(), (std::vector<ArrayBound>{{1, 21}, {0, 1}}));
  EXPECT_EQ(table.At(1, 0), Variant("Symbol"));
}

TEST_F(QuoteServerTest, AProcessorErrorStillDeliversThePartlyFilledRow) {
  auto server = NewServer(host);
  server->SetWebSite(vlCanoe);
  // The change cell is not a number: the processor stops there.
  std::string cells;
  for (int cell = 1; cell <= 33; ++cell) {
    const char* text = cell == 3    ? "ABC"
                       : cell == 7  ? "TSE"
                       : cell == 19 ? "10.25"
                       : cell == 21 ? "1.5x"
                                    : "N/A";
    cells += std::string("<TD>") + text + "</TD>";
  }
  HandOn("<html>Current Quotes<TABLE><TR>" + cells + "</TR></TABLE><BR></html>");
  ASSERT_THAT(host.lines, ElementsAre("table"));
  const SafeArray& table = host.tables[0].AsArray();
  EXPECT_EQ(table.At(1, 1), Variant("T:ABC"));
  EXPECT_EQ(table.At(8, 1), Variant("10.25"));
  EXPECT_TRUE(table.At(11, 1).IsEmpty());
}

TEST_F(QuoteServerTest, WithoutAProcessorEveryReplyYieldsNoQuotes) {
  auto first = NewServer(host);
  first->SetWebSite(vlYahoo);
  EventLog otherHost;
  auto second = NewServer(otherHost);
  second.reset();  // its end clears the shared processor
  EXPECT_EQ(gProcessor, nullptr);
  HandOn("\"ABC.TO\",\"TORONTO\",\"N/A\",1.5,\r\n");
  EXPECT_THAT(host.lines, ElementsAre("status: No quotes downloaded."));
}

TEST_F(QuoteServerTest, TheEndOfAServerReleasesItsWindowAndClearsTheProcessor) {
  auto server = NewServer(host);
  server->SetWebSite(vlCanoe);
  server.reset();
  EXPECT_TRUE(windows[0]->released);
  EXPECT_EQ(gProcessor, nullptr);
  EXPECT_EQ(gWebSite, vlCanoe);
  EXPECT_EQ(gBatchSize, 1);
}

}  // namespace
}  // namespace korvane
