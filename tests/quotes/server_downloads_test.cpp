#include "quotes/server_downloads.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sites/site_table.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;

class EventCount : public QuoteServerEvents {
 public:
  void StatusChange(const std::string&) override { ++statuses; }
  void DownloadComplete(const Variant&) override { ++tables; }
  void DownloadAllDone() override { ++ends; }
  int statuses = 0, tables = 0, ends = 0;
};

TEST(ServerDownloads, TheRecorderKeepsEachTableWithItsBatchAndPassesEverythingOn) {
  EventCount terminal;
  ServerDownloads downloads(
      [&](std::int32_t site, const std::vector<std::string>& symbols, RecordingHost& host) {
        EXPECT_EQ(site, vlYahoo);
        EXPECT_THAT(symbols, ElementsAre("T:ABC"));
        host.ForwardTo(&terminal);
        host.StatusChange("Distributing symbols ...");
        host.StatusChange("Downloading quotes: ABC.TO+DEF.TO");
        host.DownloadComplete(Variant("first"));
        host.StatusChange("Downloading quotes: GHI.TO");
        host.DownloadComplete(Variant("second"));
        host.DownloadAllDone();
        EXPECT_TRUE(host.Done());
      });
  const std::vector<SiteReply> replies = downloads.Download(vlYahoo, {"T:ABC"}).replies;
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].batch, "ABC.TO+DEF.TO");
  EXPECT_EQ(replies[0].table, Variant("first"));
  EXPECT_EQ(replies[1].batch, "GHI.TO");
  EXPECT_EQ(terminal.statuses, 3);
  EXPECT_EQ(terminal.tables, 2);
  EXPECT_EQ(terminal.ends, 1);
}

// The statuses of a run whose second request found no one at the other end:
// the site is dead from then on, and the host is told at once, so that the
// run can be cancelled before the next batch.
TEST(ServerDownloads, TheRecorderTellsADeadSiteOnceAndWhichBatchesItAnswered) {
  int told = 0;
  ServerDownloads downloads(
      [&](std::int32_t, const std::vector<std::string>&, RecordingHost& host) {
        host.OnSiteDead([&told] { ++told; });
        host.StatusChange("Downloading quotes: ABC-T");
        host.StatusChange("12: Retrieving complete");
        host.DownloadComplete(Variant("first"));
        host.StatusChange("Idle");
        host.StatusChange("Downloading quotes: ABCD-O");
        EXPECT_EQ(told, 0);
        host.StatusChange(
            "11: Error:28 - Operation timed out after 2001 milliseconds with 0 bytes "
            "received");
        EXPECT_EQ(told, 1);
        host.StatusChange("Idle");
        host.StatusChange("Downloading quotes: AB-N");
        host.StatusChange("11: Error:28 - Operation timed out after 2002 milliseconds");
        host.DownloadAllDone();
      },
      2);
  const SiteRun run = downloads.Download(vlCanoe, {"T:ABC", "Q:ABCD", "Z:AB"});
  EXPECT_EQ(told, 1);
  EXPECT_EQ(run.deadReason, "timed out after 2 s");
  EXPECT_THAT(run.answeredBatches, ElementsAre("ABC-T"));
  ASSERT_EQ(run.replies.size(), 1u);
}

TEST(ServerDownloads, OnlyAnUnreachableOrSilentSiteIsDead) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"11: Error:28 - Operation timed out after 60000 milliseconds with 0 bytes received",
       "timed out after 60 s"},
      {"11: Error:7 - Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to "
       "server",
       "could not connect (Couldn't connect to server)"},
      {"11: Error:7 - Couldn't connect to server",
       "could not connect (Couldn't connect to server)"},
      {"11: Error:5 - Could not resolve proxy: nowhere.invalid",
       "could not connect (Could not resolve proxy: nowhere.invalid)"},
      {"11: Error:6 - Could not resolve host: quotes.invalid",
       "could not connect (Could not resolve host: quotes.invalid)"},
      // The site answered, if badly: the next batch may fare better.
      {"11: Error:52 - Empty reply from server", std::nullopt},
      {"11: Error:404 - Not Found", std::nullopt},
      {"11: Error:503 - Service Unavailable", std::nullopt},
      {"12: Retrieving complete", std::nullopt},
      {"Downloading quotes: ABC.TO", std::nullopt},
      {"11: Error:28", std::nullopt},
      {"11: Error:x7 - Couldn't connect to server", std::nullopt},
  };
  for (const auto& [status, reason] : cases)
    EXPECT_EQ(DeadSiteReason(status, 60), reason) << status;
}

TEST(ServerDownloads, SymbolsGoOverAsOneElementEach) {
  const Variant symbols = SymbolArray({"T:ABC", "I:$INDU"});
  const SafeArray& array = symbols.AsArray();
  EXPECT_EQ(array.Bounds(), (std::vector<ArrayBound>{{0, 1}, {0, 2}}));
  EXPECT_EQ(array.At(0, 1), Variant("I:$INDU"));
}

}  // namespace
}  // namespace korvane
