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
  const std::vector<SiteReply> replies = downloads.Download(vlYahoo, {"T:ABC"});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].batch, "ABC.TO+DEF.TO");
  EXPECT_EQ(replies[0].table, Variant("first"));
  EXPECT_EQ(replies[1].batch, "GHI.TO");
  EXPECT_EQ(terminal.statuses, 3);
  EXPECT_EQ(terminal.tables, 2);
  EXPECT_EQ(terminal.ends, 1);
}

TEST(ServerDownloads, SymbolsGoOverAsOneElementEach) {
  const Variant symbols = SymbolArray({"T:ABC", "I:$INDU"});
  const SafeArray& array = symbols.AsArray();
  EXPECT_EQ(array.Bounds(), (std::vector<ArrayBound>{{0, 1}, {0, 2}}));
  EXPECT_EQ(array.At(0, 1), Variant("I:$INDU"));
}

}  // namespace
}  // namespace korvane
