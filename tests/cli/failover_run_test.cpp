#include "cli/failover_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "sites/site_table.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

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
