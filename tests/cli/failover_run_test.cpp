#include "cli/failover_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "util/web_sites.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class EventCount : public QuoteServerEvents {
 public:
  void StatusChange(const std::string&) override { ++statuses; }
  void DownloadComplete(const Variant&) override { ++tables; }
  void DownloadAllDone() override { ++ends; }
  int statuses = 0, tables = 0, ends = 0;
};

TEST(FailoverRun, TheRecorderKeepsEachTableWithItsBatchAndPassesEverythingOn) {
  EventCount terminal;
  CommandDownloads downloads(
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

TEST(FailoverRun, SiteLists) {
  std::vector<std::int32_t> sites;
  std::string error;
  ASSERT_TRUE(ParseSiteList("yahoo,stockwatch,canoe", sites, error));
  EXPECT_THAT(sites, ElementsAre(vlYahoo, vlStockwatch, vlCanoe));
  ASSERT_TRUE(ParseSiteList("canoe", sites, error));
  EXPECT_THAT(sites, ElementsAre(vlCanoe));
  EXPECT_FALSE(ParseSiteList("yahoo,nowhere", sites, error));
  EXPECT_THAT(error, HasSubstr("unknown site: nowhere"));
  EXPECT_FALSE(ParseSiteList("yahoo,yahoo", sites, error));
  EXPECT_FALSE(ParseSiteList("", sites, error));
  EXPECT_FALSE(ParseSiteList("yahoo,", sites, error));
}

TEST(FailoverRun, NameChoices) {
  std::map<std::string, std::string> names;
  std::string error;
  ASSERT_TRUE(ParseNameChoice("T:ABC=ABC.TO", names, error));
  EXPECT_EQ(names.at("T:ABC"), "ABC.TO");
  for (const char* bad : {"T:ABC", "=ABC", "T:ABC="})
    EXPECT_FALSE(ParseNameChoice(bad, names, error)) << bad;
}

TEST(FailoverRun, ChosenNamesMustSuitTheFormat) {
  PriceNames names;
  names.commodities["T:ABC"] = "abc";
  std::string error;
  EXPECT_TRUE(CheckPriceNames(names, PriceFormat::kLedger, error));
  EXPECT_FALSE(CheckPriceNames(names, PriceFormat::kBeancount, error));
  EXPECT_THAT(error, HasSubstr("not a valid beancount commodity: abc"));
}

TEST(FailoverRun, ExitStatusAndProblemLines) {
  EXPECT_EQ(OutcomeStatus(3, 0), 0);
  EXPECT_EQ(OutcomeStatus(3, 1), 3);
  EXPECT_EQ(OutcomeStatus(3, 3), 1);
  std::ostringstream err;
  ReportProblems({{"T:BADSYM", "unknown symbol"}}, err);
  EXPECT_EQ(err.str(), "korvane: T:BADSYM: unknown symbol\n");
}

}  // namespace
}  // namespace korvane
