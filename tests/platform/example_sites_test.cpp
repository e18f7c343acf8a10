#include <gtest/gtest.h>

#include <filesystem>

#include "platform/site_descriptions.h"
#include "platform/trade_time.h"
#include "quotes/described_reply.h"
#include "quotes/described_request.h"
#include "support/files.h"
#include "support/scoped_env.h"

namespace korvane {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedEnv;

// Every description of examples/sites is a valid one, read as korvane reads
// its file, with a key from the environment that no service would take.
TEST(ExampleSites, EveryExampleIsAValidDescription) {
  ScopedEnv env;
  env.Set("ALPHAVANTAGE_API_KEY", "k-example-1");
  env.Set("TWELVEDATA_API_KEY", "k-example-2");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_EXAMPLE_SITES)) {
    if (entry.path().extension() != ".conf") continue;
    ++files;
    const std::string path = entry.path().string();
    std::string error;
    const auto sites =
        ParseSiteDescriptions(ReadFile(path), path, SystemDescriptionContext(path), error);
    ASSERT_TRUE(sites) << error;
    ASSERT_FALSE(sites->entries.empty()) << path;
    for (const DescribedSiteEntry& described : sites->entries) {
      ASSERT_TRUE(described.site) << described.error;
      const SiteDescription& site = *described.site;
      EXPECT_TRUE(site.key.starts_with("k-example-")) << path;
      EXPECT_TRUE(site.url.starts_with("https://")) << path;
      const auto symbol = DescribedSiteSymbol(site, "Q:ABCD");
      ASSERT_TRUE(symbol) << path;
      const DescribedRequest shown = ShownRequest(site, std::vector<std::string>{*symbol});
      EXPECT_EQ(shown.url.find(site.key), std::string::npos) << path;
      EXPECT_NE(shown.url.find("ABCD"), std::string::npos) << path;
    }
  }
  EXPECT_GE(files, 2);
}

// Replies written by us in the shape each documentation shows, read with
// the example's description: its pointers find the figures.
TEST(ExampleSites, TheirPointersFindTheFiguresOfTheDocumentedReplies) {
  ScopedEnv env;
  env.Set("ALPHAVANTAGE_API_KEY", "k-example-1");
  env.Set("TWELVEDATA_API_KEY", "k-example-2");
  struct Case {
    std::string file;
    std::string reply;
    double last;
    double changePercent;
    std::string lastTraded;
  };
  const std::vector<Case> cases = {
      {"alphavantage.conf",
       R"({"Global Quote": {"01. symbol": "ABCD", "02. open": "12.1000", "05. price": "12.5000",
           "06. volume": "120034", "07. latest trading day": "2026-12-16",
           "09. change": "0.2500", "10. change percent": "2.0408%"}})",
       12.5, 2.0408, "2026-12-16"},
      {"twelvedata.conf",
       R"({"symbol": "ABCD", "name": "Abcd Inc", "exchange": "NASDAQ", "currency": "USD",
           "datetime": "2026-12-16", "timestamp": 1797455100, "open": "12.1", "high": "12.6",
           "low": "12.0", "close": "12.5", "volume": "120034", "previous_close": "12.25",
           "change": "0.25", "percent_change": "2.04082",
           "fifty_two_week": {"low": "9.5", "high": "15.25"}})",
       12.5, 2.04082, "2026-12-16T16:05:00-05:00"},
  };
  for (const Case& test : cases) {
    const std::string path = std::string(KORVANE_EXAMPLE_SITES) + "/" + test.file;
    std::string error;
    const auto sites =
        ParseSiteDescriptions(ReadFile(path), path, SystemDescriptionContext(path), error);
    ASSERT_TRUE(sites && !sites->entries.empty() && sites->entries[0].site) << path << error;
    DescribedReplyReader reader(*sites->entries[0].site, GLibTradeTimeReader());
    const std::vector<AskedSymbol> asked = {{"Q:ABCD", "ABCD"}};
    const DescribedReply reply = reader.Read(test.reply, asked);
    ASSERT_EQ(reply.failure, "") << path;
    ASSERT_EQ(reply.rows.size(), 1u) << path;
    EXPECT_EQ(reply.rows[0].quote.symbol, "Q:ABCD") << path;
    EXPECT_EQ(reply.rows[0].quote.last, test.last) << path;
    EXPECT_EQ(reply.rows[0].quote.changePercent, test.changePercent) << path;
    EXPECT_EQ(reply.rows[0].quote.volume, 120034) << path;
    ASSERT_TRUE(reply.rows[0].quote.lastTraded) << path;
    EXPECT_EQ(IsoText(*reply.rows[0].quote.lastTraded), test.lastTraded) << path;
  }
}

}  // namespace
}  // namespace korvane
