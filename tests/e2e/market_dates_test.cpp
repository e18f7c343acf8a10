// Trades dated in their market's time, end to end: the demo site's clock
// sets the market's moment, KORVANE_TEST_NOW the command's, and the
// machine's own zone (here Tokyo's) counts for nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "e2e/e2e_support.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr std::int64_t kUtc20261216 = 1797379200;  // Wednesday 16 December 2026, 00:00 UTC
constexpr std::int64_t kUtc20260309 = 1773014400;  // Monday 9 March 2026, 00:00 UTC
constexpr std::int64_t kUtc20261102 = 1793577600;  // Monday 2 November 2026, 00:00 UTC
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

struct DateCase {
  const char* name;
  std::int64_t market;  // the demo market's clock, which keeps UTC-5
  std::int64_t now;     // the command's
  const char* site;
  const char* layout;       // of Stockwatch's pages
  const char* lastTraded;   // T:ABC's LastTraded, empty for none
  const char* ledgerStart;  // how T:ABC's ledger entry starts
};

void PrintTo(const DateCase& c, std::ostream* out) {
  *out << c.name;
}

class MarketDatesTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(MarketDatesTest, TheCommonColumnsAndTheEntriesCarryTheMarketsDate) {
  const DateCase& c = GetParam();
  TempDir scratch;
  e2e::DemoSiteProcess site({}, c.market, c.layout);
  const std::map<std::string, std::string> environment = {
      {"http_proxy", site.ProxyUrl()},
      {"no_proxy", ""},
      {"XDG_CACHE_HOME", scratch.Path()},
      {"XDG_CONFIG_HOME", scratch.Path()},
      {"DISPLAY", ""},
      {"WAYLAND_DISPLAY", ""},
      {"TZ", "Asia/Tokyo"},
      {"KORVANE_TEST_NOW", std::to_string(c.now)}};
  const ToolResult columns =
      e2e::RunProgram({KORVANE_COMMAND, "-s", c.site, "-f", "csv", "--normalize", "--fields",
                       "Symbol,LastTraded", "T:ABC"},
                      environment);
  EXPECT_EQ(columns.status, 0) << columns.errors;
  EXPECT_EQ(columns.output, "Symbol,LastTraded\r\nT:ABC," + std::string(c.lastTraded) + "\r\n");
  const ToolResult ledger =
      e2e::RunProgram({KORVANE_COMMAND, "-s", c.site, "-f", "ledger", "T:ABC"}, environment);
  EXPECT_EQ(ledger.status, 0) << ledger.errors;
  EXPECT_THAT(ledger.output, StartsWith(c.ledgerStart));
  const ToolResult beancount =
      e2e::RunProgram({KORVANE_COMMAND, "-s", c.site, "-f", "beancount", "T:ABC"}, environment);
  EXPECT_THAT(beancount.output,
              StartsWith(std::string(c.ledgerStart).substr(2, 10) + " price ABC "));
}

// 23:50 Eastern on Thursday 17 December is 04:50 UTC on the 18th; the
// command runs at 03:17 Eastern on Friday, before the markets open.
constexpr std::int64_t kThursdayEvening = kUtc20261216 + 2 * kDay + 4 * kHour + 50 * 60;
constexpr std::int64_t kFridayNight = kUtc20261216 + 2 * kDay + 8 * kHour + 17 * 60;
constexpr std::int64_t kFridayClose = kUtc20261216 + 2 * kDay + 21 * kHour;
constexpr std::int64_t kSaturday = kUtc20261216 + 3 * kDay + 15 * kHour;
constexpr std::int64_t kMondayMorning = kUtc20261216 + 5 * kDay + 13 * kHour;

const DateCase kDateCases[] = {
    {"YahooAfterMidnightUtc", kThursdayEvening, kFridayNight, "yahoo", "basic",
     "2026-12-17T23:50:00-05:00", "P 2026-12-17 23:50:00 ABC "},
    {"CanoeAfterMidnightUtc", kThursdayEvening, kFridayNight, "canoe", "basic",
     "2026-12-17T23:50:00-05:00", "P 2026-12-17 23:50:00 ABC "},
    {"StockwatchTradeTimeAfterMidnightUtc", kThursdayEvening, kFridayNight, "stockwatch", "trade",
     "2026-12-17T23:50:00-05:00", "P 2026-12-17 23:50:00 ABC "},
    // The basic layout has no trade time: its quotes are of the latest
    // session that has opened, Thursday's.
    {"StockwatchBasicAfterMidnightUtc", kThursdayEvening, kFridayNight, "stockwatch", "basic", "",
     "P 2026-12-17 ABC "},
    {"CanoesFridayCloseOnSaturday", kFridayClose, kSaturday, "canoe", "basic",
     "2026-12-18T16:00:00-05:00", "P 2026-12-18 16:00:00 ABC "},
    {"StockwatchsFridayCloseOnMondayMorning", kFridayClose, kMondayMorning, "stockwatch", "trade",
     "2026-12-18T16:00:00-05:00", "P 2026-12-18 16:00:00 ABC "},
    {"YahoosFridayCloseOnMondayMorning", kFridayClose, kMondayMorning, "yahoo", "basic",
     "2026-12-18T16:00:00-05:00", "P 2026-12-18 16:00:00 ABC "},
    {"StockwatchBasicOnMondayMorning", kFridayClose, kMondayMorning, "stockwatch", "basic", "",
     "P 2026-12-18 ABC "},
    // The site's clock ahead of the command's: 16:05 has not come today.
    {"ATimeAheadOfNow", kUtc20261216 + 21 * kHour + 5 * 60, kUtc20261216 + 15 * kHour, "canoe",
     "basic", "2026-12-15T16:05:00-05:00", "P 2026-12-15 16:05:00 ABC "},
    // The demo keeps UTC-5 all year; Toronto's clocks are an hour ahead in
    // summer, and the site's "4:00pm" is read on Toronto's.
    {"SummerTimeAfterTheMarchChange", kUtc20260309 + 21 * kHour, kUtc20260309 + 22 * kHour, "canoe",
     "basic", "2026-03-09T16:00:00-04:00", "P 2026-03-09 16:00:00 ABC "},
    {"AFridayBeforeTheMarchChange", kUtc20260309 - 3 * kDay + 21 * kHour, kUtc20260309 + 12 * kHour,
     "stockwatch", "trade", "2026-03-06T16:00:00-05:00", "P 2026-03-06 16:00:00 ABC "},
    {"AFridayBeforeTheNovemberChange", kUtc20261102 - 3 * kDay + 21 * kHour,
     kUtc20261102 + 13 * kHour, "canoe", "basic", "2026-10-30T16:00:00-04:00",
     "P 2026-10-30 16:00:00 ABC "},
    {"YahooAfterTheNovemberChange", kUtc20261102 + 21 * kHour, kUtc20261102 + 22 * kHour, "yahoo",
     "basic", "2026-11-02T16:00:00-05:00", "P 2026-11-02 16:00:00 ABC "},
};

INSTANTIATE_TEST_SUITE_P(Cases, MarketDatesTest, ::testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
