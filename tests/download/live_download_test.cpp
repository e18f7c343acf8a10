// The whole server on the real main loop and the real libcurl transfer,
// fetching from a local site that the test scripts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "download/server_runtime.h"
#include "server/shared_state.h"
#include "sites/site_table.h"
#include "support/event_log.h"
#include "support/files.h"
#include "support/main_loop.h"
#include "support/scoped_env.h"
#include "support/scripted_site.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::EventLog;
using testing_support::Fixture;
using testing_support::Page;
using testing_support::PostToMainLoop;
using testing_support::RecordingPlatform;
using testing_support::RunMainLoopUntil;
using testing_support::ScriptedSite;

// A host that can act when a status text arrives, as a host's handler would.
class ReactingHost : public EventLog {
 public:
  std::function<void(const std::string&)> onStatus;
  void StatusChange(const std::string& txtStatus) override {
    EventLog::StatusChange(txtStatus);
    if (onStatus) onStatus(txtStatus);
  }
};

class LiveDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    env.Set("http_proxy", site.ProxyUrl());
    env.Unset("no_proxy");
    env.Set("XDG_CACHE_HOME", cache.Path());
    server = runtime.CreateQuoteServer(host);
  }

  // Starts a download and runs the main loop until the run has ended.
  void Download(const Variant& symbols) {
    const auto runsBefore = Runs();
    server->StartDownload(symbols);
    ASSERT_TRUE(RunMainLoopUntil([&] { return Runs() > runsBefore; }));
  }
  std::ptrdiff_t Runs() const {
    return std::count(host.lines.begin(), host.lines.end(), "all done");
  }

  ScriptedSite site;
  testing_support::TempDir cache;
  testing_support::ScopedEnv env;
  RecordingPlatform platform;
  ServerRuntime runtime{platform};
  ReactingHost host;
  std::unique_ptr<QuoteServer> server;
};

TEST_F(LiveDownloadTest, AYahooBatchReportsEveryStepAndItsTable) {
  server->SetWebSite(vlYahoo);
  site.Script(
      {Page("\"ABC.TO\",\"Toronto\",\"N/A\",12.5,12.4,12.6,+0.1,\"+0.81%\",1500,"
            "\"1/23/2002\",\"4:05pm\",12.4,12.7,12.3,15,9,0.4,0.9,13,3.2\r\n")});
  Download(Variant("T:ABC+Q:ABCD"));
  EXPECT_THAT(
      host.lines,
      ElementsAre("status: Distributing symbols ...", "status: Starting up server ...",
                  "status: Downloading quotes: ABC.TO+ABCD", "status: 12: Retrieving complete",
                  "status: Processing quotes: ABC.TO+ABCD", "table", "status: Idle", "all done"));
  ASSERT_THAT(site.Requests(), SizeIs(1));
  EXPECT_EQ(site.Requests()[0].target,
            "http://download.finance.yahoo.com/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s="
            "ABC.TO+ABCD");
  const SafeArray& table = host.tables.at(0).AsArray();
  EXPECT_EQ(table.At(1, 1), Variant("T:ABC"));
  EXPECT_EQ(table.At(2, 1), Variant(12.5f));
  EXPECT_EQ(table.At(7, 1), Variant(1.5));
  EXPECT_EQ(table.At(8, 1), Variant("2002 Jan 23 16:5"));
}

TEST_F(LiveDownloadTest, EverySiteDeliversTheTablesOfItsProcessor) {
  struct SiteCase {
    std::int32_t site;
    std::string symbols;
    std::string fixture;
    std::string requestPath;
    std::string firstSymbol;
  };
  const std::vector<SiteCase> cases = {
      {vlYahoo, "Q:MSFT+T:ABC", "yahoo/mixed_batch.csv",
       "/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=MSFT+ABC.TO", "Q:MSFT"},
      {vlCanoe, "T:ABC", "canoe/full_quote.htm", "/fq/canoe/quote?key=&mode=Quote&symbols=ABC-T",
       "T:ABC"},
      {vlStockwatch, "T:ABC", "stockwatch/single_quote_basic.htm", "/sw/quote.dbm?symbol=T:ABC",
       "T:ABC"},
  };
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    host.Clear();
    server->SetWebSite(c.site);
    const std::size_t before = site.Requests().size();
    site.Script({Page(Fixture(c.fixture))});
    Download(Variant(c.symbols));
    ASSERT_THAT(host.tables, SizeIs(1));
    EXPECT_EQ(host.tables[0].AsArray().At(1, 1), Variant(c.firstSymbol));
    EXPECT_EQ(site.Requests().at(before).path, c.requestPath);
  }
}

struct ReplyCase {
  std::string name;
  std::int32_t site;
  std::vector<std::string> replies;
  std::size_t requests;
  std::string status;   // the status text the batch must end with
  std::string message;  // the message box shown, or none
  bool handedOn;
};

TEST_F(LiveDownloadTest, RepliesAreCheckedBeforeTheyAreHandedOn) {
  const std::string notYet = "<HTML><HEAD></HEAD>Please wait</HTML>";
  const std::vector<ReplyCase> cases = {
      {"empty reply",
       vlYahoo,
       {""},
       1,
       "*** Quote server doesn't return any quotes ***",
       "Quote server doesn't return any quotes!",
       false},
      {"proxy page",
       vlCanoe,
       {"<head>Proxy Client Configuration</head>"},
       1,
       "Proxy Client Configuration Problem.",
       "Proxy Client Configuration Problem",
       false},
      {"reply without head", vlCanoe, {"no head"}, 1, "No quotes downloaded.", "", true},
      {"stockwatch ready on the third",
       vlStockwatch,
       {notYet, notYet, "<head></head>x"},
       3,
       "No quotes downloaded.",
       "",
       true},
      {"stockwatch never ready", vlStockwatch, std::vector<std::string>(12, notYet), 11,
       "No quotes downloaded for symbols: T:ABC",
       "Canada-Stockwatch: No quotes downloaded for symbols:\r\nT:ABC", false},
      {"stockwatch unavailable",
       vlStockwatch,
       {"Service Temporarily Unavailable"},
       1,
       "No quotes downloaded for symbols: T:ABC",
       "No quotes downloaded for symbols:\r\nT:ABC\r\nCanada-Stockwatch: Service Temporarily "
       "Unavailable.\r\nPlease select another service provider.",
       false},
      {"unavailable notice with a head",
       vlStockwatch,
       {"<head></head>Service Temporarily Unavailable"},
       1,
       "No quotes downloaded.",
       "",
       true},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    host.Clear();
    platform.messages.clear();
    server->SetWebSite(c.site);
    const std::size_t before = site.Requests().size();
    std::vector<HttpResponse> replies;
    for (const std::string& body : c.replies)
      replies.push_back(Page(body));
    site.Script(replies);
    Download(Variant("T:ABC"));
    EXPECT_EQ(site.Requests().size() - before, c.requests);
    ASSERT_GE(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[host.lines.size() - 3], "status: " + c.status);
    EXPECT_EQ(std::count_if(host.lines.begin(), host.lines.end(),
                            [](const std::string& line) {
                              return line.starts_with("status: Processing quotes: ");
                            }),
              c.handedOn ? 1 : 0);
    if (c.message.empty()) {
      EXPECT_THAT(platform.messages, IsEmpty());
    } else {
      ASSERT_THAT(platform.messages, SizeIs(1));
      EXPECT_EQ(platform.messages[0].prompt, c.message);
    }
  }
}

TEST_F(LiveDownloadTest, AFailedRequestIsReportedAndCountsAsAnEmptyReply) {
  server->SetWebSite(vlYahoo);
  HttpResponse dies;
  dies.closeWithoutReply = true;
  // libcurl tries a kept-alive connection that died once more on a new one.
  site.Script({Page("\"ABC.TO\",\"Toronto\",\"N/A\",1,\r\n"), dies, dies});
  Download(Variant("T:ABC"));
  host.Clear();
  Download(Variant());
  EXPECT_THAT(host.lines, Contains(::testing::StartsWith("status: 11: Error:52 - ")));
  EXPECT_THAT(host.lines, Contains("status: *** Quote server doesn't return any quotes ***"));
  EXPECT_THAT(host.tables, IsEmpty());
  server->ShowOriginal();
  EXPECT_EQ(testing_support::ReadFile(cache.Path() + "/korvane/QOriginal.htm"), "\r\n");
}

HttpResponse WithStatus(int status, std::string reason, std::string body) {
  HttpResponse response = Page(std::move(body));
  response.status = status;
  response.reason = std::move(reason);
  if (status / 100 == 3) response.headers = {{"Location", "/elsewhere"}};
  return response;
}

// A reply that is not 2xx fails like a connection closed without a reply,
// even when its body reads like a quote line; the proxy's page keeps its own
// path whatever its status.
TEST_F(LiveDownloadTest, AReplyWhoseStatusIsNot2xxTakesTheEmptyReplyPath) {
  struct StatusCase {
    HttpResponse reply;
    std::string error;  // the state 11 status text, or none
    std::string status;
    std::string message;
  };
  const std::string empty = "*** Quote server doesn't return any quotes ***";
  const std::string emptyBox = "Quote server doesn't return any quotes!";
  const std::vector<StatusCase> cases = {
      {WithStatus(500, "Internal Server Error", "\"ABC.TO\",1.5\r\n"),
       "11: Error:500 - Internal Server Error", empty, emptyBox},
      {WithStatus(404, "Not Found", "\"ABC.TO\",1.5\r\n"), "11: Error:404 - Not Found", empty,
       emptyBox},
      {WithStatus(302, "Found", "\"ABC.TO\",1.5\r\n"), "11: Error:302 - Found", empty, emptyBox},
      {WithStatus(407, "Proxy Authentication Required", "<head>Proxy Client Configuration</head>"),
       "", "Proxy Client Configuration Problem.", "Proxy Client Configuration Problem"},
  };
  server->SetWebSite(vlYahoo);
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.reply.status);
    host.Clear();
    platform.messages.clear();
    site.Script({c.reply});
    Download(Variant("T:ABC"));
    if (c.error.empty()) {
      EXPECT_THAT(host.lines, Contains("status: 12: Retrieving complete"));
      EXPECT_THAT(host.lines, Not(Contains(::testing::StartsWith("status: 11: "))));
    } else {
      EXPECT_THAT(host.lines, Contains("status: " + c.error));
      EXPECT_THAT(host.lines, Not(Contains("status: 12: Retrieving complete")));
    }
    ASSERT_GE(host.lines.size(), 3u);
    EXPECT_EQ(host.lines[host.lines.size() - 3], "status: " + c.status);
    EXPECT_THAT(host.tables, IsEmpty());
    ASSERT_THAT(platform.messages, SizeIs(1));
    EXPECT_EQ(platform.messages[0].prompt, c.message);
  }
}

TEST_F(LiveDownloadTest, SymbolsGoIntoTheRequestSafely) {
  server->SetWebSite(vlStockwatch);
  site.SetFallback(Page("<head></head>"));
  SafeArray symbols(kVtVariant, {{0, 1}, {0, 2}});
  symbols.At(0, 0) = Variant("T:A&s=B C");
  symbols.At(0, 1) = Variant("T:X+Y");
  Download(Variant(symbols));
  ASSERT_THAT(site.Requests(), SizeIs(1));
  EXPECT_EQ(site.Requests()[0].path, "/sw/quote.dbm?symbol=T:A%26s%3DB%20C+T:X%2BY");
  EXPECT_THAT(host.lines, Contains("status: Downloading quotes: T:A&s=B C+T:X+Y"));
}

TEST_F(LiveDownloadTest, CancelArrivingAtTheYieldEndsTheRunAfterItsBatch) {
  server->SetWebSite(vlCanoe);
  site.SetFallback(Page("no quotes"));
  bool cancelled = false;
  host.onStatus = [&](const std::string& status) {
    if (status == "Idle" && !cancelled) {
      cancelled = true;
      PostToMainLoop([&] { server->CancelDownload(); });
    }
  };
  Download(Variant("T:A+T:B+T:C"));
  EXPECT_THAT(site.Requests(), SizeIs(1));
  EXPECT_EQ(host.lines[host.lines.size() - 2], "status: Idle");
  // A cancel while idle leaves nothing behind.
  server->CancelDownload();
  Download(Variant());
  EXPECT_THAT(site.Requests(), SizeIs(4));
}

TEST_F(LiveDownloadTest, ASiteChosenAtTheYieldServesTheBatchesThatFollow) {
  server->SetWebSite(vlCanoe);
  site.SetFallback(Page("no quotes"));
  host.onStatus = [&](const std::string& status) {
    if (status == "Idle") {
      host.onStatus = nullptr;
      PostToMainLoop([&] { server->SetWebSite(vlYahoo); });
    }
  };
  Download(Variant("T:A+T:B"));
  ASSERT_THAT(site.Requests(), SizeIs(2));
  EXPECT_EQ(site.Requests()[0].path, "/fq/canoe/quote?key=&mode=Quote&symbols=A-T");
  // The Yahoo URL, with the symbol as it was translated for Canoe.
  EXPECT_EQ(site.Requests()[1].path, "/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=B-T");
}

TEST_F(LiveDownloadTest, StartDownloadAtTheYieldRunsTheNewListNext) {
  server->SetWebSite(vlCanoe);
  site.SetFallback(Page("no quotes"));
  host.onStatus = [&](const std::string& status) {
    if (status == "Idle") {
      host.onStatus = nullptr;
      PostToMainLoop([&] { server->StartDownload(Variant("T:X+T:Y")); });
    }
  };
  Download(Variant("T:A+T:B+T:C"));
  ASSERT_TRUE(RunMainLoopUntil([&] { return Runs() == 2; }));
  EXPECT_THAT(site.Batches(), ElementsAre("A-T", "X-T", "Y-T"));
  EXPECT_THAT(host.lines, Not(Contains("status: Downloading quotes: B-T")));
}

TEST_F(LiveDownloadTest, EmptyFetchesTheLastBatchesAgain) {
  server->SetWebSite(vlCanoe);
  site.SetFallback(Page("no quotes"));
  Download(Variant("T:A+T:B"));
  host.Clear();
  Download(Variant());
  EXPECT_THAT(site.Batches(), ElementsAre("A-T", "B-T", "A-T", "B-T"));
  EXPECT_THAT(host.lines, Not(Contains("status: Distributing symbols ...")));
}

}  // namespace
}  // namespace korvane
