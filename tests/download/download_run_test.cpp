#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "download/frm_inet.h"
#include "server/shared_state.h"
#include "sites/site_table.h"
#include "sites/symbols.h"
#include "support/event_log.h"
#include "support/fake_platform.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::SizeIs;
using testing_support::EventLog;
using testing_support::FakePlatform;

constexpr char kPrefix[] = "http://quotes.test/q?s=";

class DownloadRunTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }

  void Choose(std::int32_t site, int batchSize) { WriteSiteProfile(site, batchSize, kPrefix); }

  // Starts a download of `symbols` and forgets the events before the run.
  void Start(const std::string& symbols) {
    window->StartDownload(Variant(symbols));
    log.Clear();
  }

  FakePlatform platform;
  EventLog log;
  std::shared_ptr<frmInet> window = std::make_shared<frmInet>(platform, &log);
};

TEST_F(DownloadRunTest, AYahooBatchReportsEveryStepInOrder) {
  Choose(vlYahoo, 200);
  Start("T:ABC+Q:ABCD");
  platform.replies = {{"\"ABC.TO\",...\r\n"}};
  platform.Tick();
  EXPECT_THAT(log.lines, ElementsAre("status: Downloading quotes: ABC.TO+ABCD",
                                     "status: 12: Retrieving complete",
                                     "status: Processing quotes: ABC.TO+ABCD",
                                     "complete: \"ABC.TO\",...\r\n", "status: Idle", "all done"));
  EXPECT_THAT(platform.requestedUrls, ElementsAre(std::string(kPrefix) + "ABC.TO+ABCD"));
  EXPECT_TRUE(gQuotes.IsNull());
  EXPECT_EQ(platform.TimerInterval(), 0);
}

TEST_F(DownloadRunTest, EveryBatchEndsWithIdleAndTheRunWithAllDone) {
  Choose(vlCanoe, 1);
  Start("T:ABC+T:DEF");
  platform.defaultReply = {"page"};
  platform.Tick();
  EXPECT_THAT(log.lines,
              ElementsAre("status: Downloading quotes: ABC-T", "status: 12: Retrieving complete",
                          "status: Processing quotes: ABC-T", "complete: page", "status: Idle",
                          "status: Downloading quotes: DEF-T", "status: 12: Retrieving complete",
                          "status: Processing quotes: DEF-T", "complete: page", "status: Idle",
                          "all done"));
}

TEST_F(DownloadRunTest, AnEmptyBatchListEndsAtOnce) {
  Choose(vlYahoo, 200);
  Start("   ");
  platform.Tick();
  EXPECT_THAT(log.lines, ElementsAre("all done"));
  EXPECT_EQ(platform.TimerInterval(), 0);
}

TEST_F(DownloadRunTest, AnEmptyReplyIsReportedAndShownInAMessageBox) {
  Choose(vlYahoo, 200);
  Start("T:ABC");
  platform.Tick();
  EXPECT_THAT(log.lines,
              ElementsAre("status: Downloading quotes: ABC.TO", "status: 12: Retrieving complete",
                          "status: *** Quote server doesn't return any quotes ***", "status: Idle",
                          "all done"));
  ASSERT_THAT(platform.messages, SizeIs(1));
  EXPECT_EQ(platform.messages[0].prompt, "Quote server doesn't return any quotes!");
  EXPECT_EQ(platform.messages[0].icon, MessageIcon::kInformation);
}

TEST_F(DownloadRunTest, AFailedRequestCountsAsAnEmptyReply) {
  Choose(vlYahoo, 200);
  Start("T:ABC+T:DEF");
  window->ShowOriginal();  // loads the window
  platform.replies = {{"first reply"}};
  platform.Tick();
  // The second batch fails; its quotes must not be the first batch's.
  Choose(vlCanoe, 1);
  Start("T:GHI");
  log.Clear();
  platform.replies = {{"", true}};
  platform.Tick();
  EXPECT_THAT(log.lines, ElementsAre("status: Downloading quotes: GHI-T",
                                     "status: 11: Error:7 - Couldn't connect to server",
                                     "status: *** Quote server doesn't return any quotes ***",
                                     "status: Idle", "all done"));
  window->ShowOriginal();
  EXPECT_EQ(platform.files["/fake/korvane/QOriginal.htm"], "\r\n");
}

TEST_F(DownloadRunTest, AProxyPageIsNeverHandedOn) {
  for (const WebSite& entry : WebSites()) {
    const std::int32_t site = entry.number;
    SCOPED_TRACE(site);
    Choose(site, 10);
    Start("T:ABC");
    platform.messages.clear();
    platform.replies = {{"<head></head>Proxy Client Configuration error"}};
    platform.Tick();
    EXPECT_THAT(log.lines, ElementsAre("status: Downloading quotes: " + ToSiteSymbol("T:ABC", site),
                                       "status: 12: Retrieving complete",
                                       "status: Proxy Client Configuration Problem.",
                                       "status: Idle", "all done"));
    ASSERT_THAT(platform.messages, SizeIs(1));
    EXPECT_EQ(platform.messages[0].prompt, "Proxy Client Configuration Problem");
    EXPECT_EQ(platform.messages[0].icon, MessageIcon::kWarning);
  }
}

TEST_F(DownloadRunTest, OtherSitesHandOnAReplyWithoutHeadAtOnce) {
  Choose(vlCanoe, 1);
  Start("T:ABC");
  platform.replies = {{"no head here"}};
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(1));
  EXPECT_THAT(log.lines, ::testing::Contains("complete: no head here"));
}

TEST_F(DownloadRunTest, StockwatchAsksAgainUntilItGetsAPage) {
  Choose(vlStockwatch, 10);
  Start("T:ABC");
  platform.replies = {{"wait"}, {"<HEAD>wait</HEAD>"}, {"<html><head></head>quotes"}};
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(3));
  // One "Downloading quotes: " for the batch, whatever the number of requests.
  EXPECT_THAT(log.lines,
              ElementsAre("status: Downloading quotes: T:ABC", "status: 12: Retrieving complete",
                          "status: 12: Retrieving complete", "status: 12: Retrieving complete",
                          "status: Processing quotes: T:ABC", "complete: <html><head></head>quotes",
                          "status: Idle", "all done"));
}

TEST_F(DownloadRunTest, StockwatchGivesUpAfterElevenRequests) {
  Choose(vlStockwatch, 10);
  Start("T:ABC+T:DEF");
  platform.defaultReply = {"<HEAD>not yet</HEAD>"};
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(11));
  EXPECT_EQ(log.lines[log.lines.size() - 3],
            "status: No quotes downloaded for symbols: T:ABC+T:DEF");
  ASSERT_THAT(platform.messages, SizeIs(1));
  EXPECT_EQ(platform.messages[0].prompt,
            "Canada-Stockwatch: No quotes downloaded for symbols:\r\nT:ABC+T:DEF");
  EXPECT_EQ(platform.messages[0].icon, MessageIcon::kWarning);
}

TEST_F(DownloadRunTest, StockwatchUnavailableIsReportedWithoutRetrying) {
  Choose(vlStockwatch, 10);
  Start("T:ABC");
  platform.replies = {{"Service Temporarily Unavailable"}};
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(1));
  EXPECT_THAT(log.lines, ::testing::Contains("status: No quotes downloaded for symbols: T:ABC"));
  ASSERT_THAT(platform.messages, SizeIs(1));
  EXPECT_EQ(platform.messages[0].prompt,
            "No quotes downloaded for symbols:\r\nT:ABC\r\n"
            "Canada-Stockwatch: Service Temporarily Unavailable.\r\n"
            "Please select another service provider.");
}

TEST_F(DownloadRunTest, AnUnavailabilityNoticeWithAHeadIsHandedOn) {
  Choose(vlStockwatch, 10);
  Start("T:ABC");
  platform.replies = {{"<head></head>Service Temporarily Unavailable"}};
  platform.Tick();
  EXPECT_THAT(platform.messages, SizeIs(0));
  EXPECT_THAT(log.lines,
              ::testing::Contains("complete: <head></head>Service Temporarily Unavailable"));
}

TEST_F(DownloadRunTest, CancelStopsTheRunAfterTheCurrentBatch) {
  Choose(vlCanoe, 1);
  Start("T:ABC+T:DEF+T:GHI");
  platform.defaultReply = {"page"};
  platform.onYield = [&] { window->CancelDownload(); };
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(1));
  EXPECT_EQ(log.lines[log.lines.size() - 2], "status: Idle");
  EXPECT_EQ(log.lines.back(), "all done");
  EXPECT_EQ(platform.TimerInterval(), 0);
}

TEST_F(DownloadRunTest, ACancelLeavesNothingBehindForTheNextRun) {
  Choose(vlCanoe, 1);
  platform.defaultReply = {"page"};
  window->CancelDownload();  // idle: no effect
  Start("T:ABC+T:DEF");
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(2));
  // A cancel during the last batch changes nothing, and is cleared.
  platform.requestedUrls.clear();
  platform.onYield = [&] { window->CancelDownload(); };
  window->StartDownload(Variant());
  platform.Tick();
  platform.onYield = nullptr;
  window->StartDownload(Variant());
  platform.requestedUrls.clear();
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(2));
}

// A run set going but not started yet would otherwise fetch every batch,
// the host's cancel dropped: it ends before its first request instead.
TEST_F(DownloadRunTest, ACancelBeforeTheFirstBatchEndsTheRunWithoutAFetch) {
  Choose(vlCanoe, 1);
  platform.defaultReply = {"page"};
  Start("T:ABC+T:DEF");
  window->CancelDownload();
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(0));
  EXPECT_THAT(log.lines, ElementsAre("all done"));
  EXPECT_EQ(platform.TimerInterval(), 0);
  // The next StartDownload runs as if nothing had been cancelled.
  Start("T:GHI");
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, ElementsAre(std::string(kPrefix) + "GHI-T"));
}

TEST_F(DownloadRunTest, ACancelEndsTheRunningRunAndTheOneAStartDownloadSetGoingDuringIt) {
  Choose(vlCanoe, 1);
  platform.defaultReply = {"page"};
  Start("T:A1+T:A2+T:A3");
  platform.onYield = [&] {
    platform.onYield = nullptr;
    window->StartDownload(Variant("T:B1+T:B2"));
    window->CancelDownload();
  };
  platform.Tick();
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, ElementsAre(std::string(kPrefix) + "A1-T"));
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "all done"), 2);
  EXPECT_EQ(platform.TimerInterval(), 0);
}

TEST_F(DownloadRunTest, AStartDownloadAfterACancelRunsItsOwnList) {
  Choose(vlCanoe, 1);
  platform.defaultReply = {"page"};
  Start("T:ABC");
  window->CancelDownload();
  Start("T:DEF");
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, ElementsAre(std::string(kPrefix) + "DEF-T"));
}

TEST_F(DownloadRunTest, ASiteChosenBetweenBatchesServesTheBatchesThatFollow) {
  Choose(vlCanoe, 1);
  Start("T:ABC+T:DEF");
  platform.defaultReply = {"page"};
  platform.onYield = [&] {
    WriteSiteProfile(vlYahoo, 200, "http://other.test/y?s=");
    platform.onYield = nullptr;
  };
  platform.Tick();
  // The batches keep the symbols translated for the site of their split.
  EXPECT_THAT(platform.requestedUrls,
              ElementsAre(std::string(kPrefix) + "ABC-T", "http://other.test/y?s=DEF-T"));
}

TEST_F(DownloadRunTest, StartDownloadDuringARunStartsANewRunOnTheNextTick) {
  Choose(vlCanoe, 1);
  Start("T:A1+T:A2+T:A3");
  platform.defaultReply = {"page"};
  platform.onYield = [&] {
    platform.onYield = nullptr;
    window->StartDownload(Variant("T:B1+T:B2"));
  };
  platform.Tick();
  EXPECT_EQ(log.lines.back(), "all done");
  EXPECT_EQ(platform.TimerInterval(), kTimerInterval);
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls,
              ElementsAre(std::string(kPrefix) + "A1-T", std::string(kPrefix) + "B1-T",
                          std::string(kPrefix) + "B2-T"));
  EXPECT_EQ(platform.TimerInterval(), 0);
}

TEST_F(DownloadRunTest, AReleasedWindowStopsAfterItsBatchAndReportsToNobody) {
  Choose(vlCanoe, 1);
  Start("T:ABC+T:DEF");
  platform.defaultReply = {"page"};
  platform.onYield = [&] {
    window->Release();
    window.reset();  // the owner lets go in the middle of the run
  };
  platform.Tick();
  EXPECT_THAT(platform.requestedUrls, SizeIs(1));
  EXPECT_EQ(log.lines.back(), "status: Idle");
}

TEST_F(DownloadRunTest, ShowOriginalSavesTheLastReplyAndShowsIt) {
  Choose(vlYahoo, 200);
  window->ShowOriginal();
  EXPECT_THAT(log.lines, ElementsAre("status: Starting up server ..."));
  EXPECT_EQ(platform.files["/fake/korvane/QOriginal.htm"], "\r\n");
  Start("T:ABC");
  platform.replies = {{"a reply"}};
  platform.Tick();
  window->ShowOriginal();
  window->ShowOriginal();
  EXPECT_EQ(platform.files["/fake/korvane/QOriginal.htm"], "a reply\r\n");
  EXPECT_THAT(platform.navigations,
              ElementsAre(kChartPageUrl, "/fake/korvane/QOriginal.htm",
                          "/fake/korvane/QOriginal.htm", "/fake/korvane/QOriginal.htm"));
  EXPECT_EQ(platform.windowsCreated, 1);
}

TEST_F(DownloadRunTest, ShowOriginalStillShowsWhenTheFileCannotBeWritten) {
  platform.filesFail = true;
  window->ShowOriginal();
  EXPECT_EQ(platform.shows, 1);
  EXPECT_THAT(platform.navigations, ElementsAre(kChartPageUrl, "/fake/korvane/QOriginal.htm"));
}

TEST_F(DownloadRunTest, TheWindowLoadsWhenTheTimerIsFirstSet) {
  Choose(vlYahoo, 200);
  window->StartDownload(Variant("T:ABC"));
  window->StartDownload(Variant("T:DEF"));
  EXPECT_THAT(log.lines,
              ElementsAre("status: Distributing symbols ...", "status: Starting up server ...",
                          "status: Distributing symbols ..."));
  EXPECT_THAT(platform.navigations, ElementsAre(kChartPageUrl));
  EXPECT_EQ(platform.shows, 0);
}

}  // namespace
}  // namespace korvane
