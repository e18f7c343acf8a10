#include "quotes/market_time.h"

#include <gtest/gtest.h>

#include "platform/glib_time_zone.h"
#include "support/fixed_zone.h"

namespace korvane {
namespace {

using testing_support::FixedZone;

// Moments of the UTC clock, written out so that a case reads as a date.
constexpr UnixSeconds kUtc20261216 = 1797379200;  // Wednesday 16 December 2026, 00:00 UTC
constexpr UnixSeconds kHour = 3600;
constexpr UnixSeconds kDay = 24 * kHour;

struct ReadCase {
  const char* name;
  const char* zone;
  std::string_view text;
  UnixSeconds now;
  const char* iso;  // empty: nothing reads
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadTradeTimeTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTradeTimeTest, ReadsTheSitesTextInTheMarketsZone) {
  const ReadCase& c = GetParam();
  const auto zone = LoadTimeZone(c.zone);
  const std::optional<MarketMoment> read = ReadTradeTime(c.text, *zone, c.now);
  if (std::string_view(c.iso).empty()) {
    EXPECT_FALSE(read) << IsoText(*read);
  } else {
    ASSERT_TRUE(read);
    EXPECT_EQ(IsoText(*read), c.iso);
  }
}

// Toronto and New York keep Eastern time: UTC-5 in winter, UTC-4 from the
// second Sunday of March (8 March 2026) to the first Sunday of November
// (1 November 2026).
const ReadCase kReadCases[] = {
    // 03:17 Eastern on Friday 18 December is 08:17 UTC.
    {"AnEveningTradeSeenAfterMidnightUtc", "America/Toronto", "2026 Dec 17 23:50",
     kUtc20261216 + 2 * kDay + 8 * kHour + 17 * 60, "2026-12-17T23:50:00-05:00"},
    {"AnEveningTimeAloneSeenAfterMidnightUtc", "America/Toronto", "11:50pm",
     kUtc20261216 + 2 * kDay + 8 * kHour + 17 * 60, "2026-12-17T23:50:00-05:00"},
    {"AnEveningTimeAloneSeenBeforeMidnightEastern", "America/Toronto", "11:50pm",
     kUtc20261216 + 2 * kDay + 4 * kHour + 55 * 60, "2026-12-17T23:50:00-05:00"},
    {"AFridayCloseReadOnSaturday", "America/Toronto", "4:00pm",
     kUtc20261216 + 3 * kDay + 15 * kHour, "2026-12-18T16:00:00-05:00"},
    {"AFridayCloseReadOnSundayNight", "America/New_York", "16:00",
     kUtc20261216 + 4 * kDay + 23 * kHour, "2026-12-18T16:00:00-05:00"},
    {"AFridayCloseReadOnMondayMorning", "America/Toronto", "4:00 PM",
     kUtc20261216 + 5 * kDay + 13 * kHour, "2026-12-18T16:00:00-05:00"},
    {"MondaysCloseReadOnMondayEvening", "America/Toronto", "4:00pm",
     kUtc20261216 + 5 * kDay + 22 * kHour, "2026-12-21T16:00:00-05:00"},
    {"ATimeAheadOfNowIsTheDayBefore", "America/Toronto", "4:05pm", kUtc20261216 + 15 * kHour,
     "2026-12-15T16:05:00-05:00"},
    {"ATimeAheadOfNowOnMondayIsFriday", "America/New_York", "12:35pm",
     kUtc20261216 + 5 * kDay + 15 * kHour, "2026-12-18T12:35:00-05:00"},
    {"TheTimeNowIsToday", "America/Toronto", "10:00am", kUtc20261216 + 15 * kHour,
     "2026-12-16T10:00:00-05:00"},
    {"YahoosDateAndTimeAsTheServerWritesThem", "America/New_York", "2026 Dec 16 16:5",
     kUtc20261216 + 2 * kDay, "2026-12-16T16:05:00-05:00"},
    // 9 March 2026 (a Monday) keeps summer time; the Friday before did not.
    {"SummerTimeAfterTheMarchChange", "America/Toronto", "4:00pm", 1773014400 + 21 * kHour,
     "2026-03-09T16:00:00-04:00"},
    {"AFridayCloseBeforeTheMarchChangeReadOnMonday", "America/Toronto", "4:00pm",
     1773014400 + 12 * kHour, "2026-03-06T16:00:00-05:00"},
    {"AnHourTheMarchChangeSkipsIsTheHourAfter", "America/Toronto", "2026 Mar 8 2:30", 1773014400,
     "2026-03-08T03:30:00-04:00"},
    // 2 November 2026 is a Monday; the Friday before kept summer time.
    {"AFridayCloseBeforeTheNovemberChangeReadOnMonday", "America/New_York", "4:00pm",
     1793577600 + 13 * kHour, "2026-10-30T16:00:00-04:00"},
    {"WinterTimeAfterTheNovemberChange", "America/New_York", "4:00pm", 1793577600 + 22 * kHour,
     "2026-11-02T16:00:00-05:00"},
    {"AnHourTheNovemberChangeShowsTwiceIsTheFirst", "America/Toronto", "2026 Nov 1 1:30",
     1793577600, "2026-11-01T01:30:00-04:00"},
    {"ADayWithoutItsYear", "America/Toronto", "Dec 13", kUtc20261216, "2026-12-13"},
    {"ADayAFewDaysAheadIsLastYears", "America/Toronto", "Dec 25", kUtc20261216, "2025-12-25"},
    {"ADayTwoDaysAheadIsThisYears", "America/Toronto", "Dec 18", kUtc20261216 + 12 * kHour,
     "2026-12-18"},
    // 00:30 UTC on 1 January 2027 is still 31 December in Toronto.
    {"TheMarketsTodayDecidesTheYear", "America/Toronto", "Jan 1", 1798763400, "2026-01-01"},
    {"Blank", "America/Toronto", "  ", kUtc20261216, ""},
    {"NotAvailable", "America/Toronto", "N/A", kUtc20261216, ""},
    {"NoSuchMonth", "America/Toronto", "2026-13-45", kUtc20261216, ""},
    {"NoSuchDay", "America/Toronto", "2026 Feb 30 12:00", kUtc20261216, ""},
    {"ALineBreakInside", "America/Toronto", "2026-12-16T\n2:35:00", kUtc20261216, ""},
    {"ALineBreakInsideATime", "America/Toronto", "12:\n35", kUtc20261216, ""},
    {"AnEscapeAfterATime", "America/Toronto", "12:35\x1b[2J", kUtc20261216, ""},
    {"ANulInATime", "America/Toronto",
     std::string_view("12:3\0"
                      "5",
                      5),
     kUtc20261216, ""},
    {"NoSuchHour", "America/Toronto", "25:00", kUtc20261216, ""},
    {"NoSuchMinute", "America/Toronto", "12:60", kUtc20261216, ""},
    {"ThirteenOClockInTheAfternoon", "America/Toronto", "13:00pm", kUtc20261216, ""},
    {"TwoBlanksInsideYahoosForm", "America/Toronto", "2026  Dec 16 12:35", kUtc20261216, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadTradeTimeTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MarketTime, AQuoteWithoutATradeTimeIsOfTheLatestSessionThatHasOpened) {
  struct Case {
    UnixSeconds now;
    CalendarDate day;
  };
  const auto toronto = LoadTimeZone("America/Toronto");
  const Market& market = MarketOf("T:ABC");
  for (const Case& c : {
           Case{kUtc20261216 + 2 * kDay + 8 * kHour, {2026, 12, 17}},   // Friday 03:00
           Case{kUtc20261216 + 2 * kDay + 14 * kHour, {2026, 12, 17}},  // Friday 09:00
           Case{kUtc20261216 + 2 * kDay + 15 * kHour, {2026, 12, 18}},  // Friday 10:00
           Case{kUtc20261216 + 3 * kDay + 15 * kHour, {2026, 12, 18}},  // Saturday
           Case{kUtc20261216 + 5 * kDay + 13 * kHour, {2026, 12, 18}},  // Monday 08:00
           Case{kUtc20261216 + 5 * kDay + 15 * kHour, {2026, 12, 21}},  // Monday 10:00
       }) {
    EXPECT_EQ(SessionDay(market, *toronto, c.now), c.day) << c.now;
  }
}

TEST(MarketTime, EachExchangeTradesInItsMarketsZone) {
  for (const auto& [symbol, zone] : std::vector<std::pair<const char*, const char*>>{
           {"T:ABC", "America/Toronto"},
           {"V:LNX", "America/Toronto"},
           {"A:CRB", "America/Toronto"},
           {"M:LVQ", "America/Toronto"},
           {"T:TI0000", "America/Toronto"},
           {"Q:ABCD", "America/New_York"},
           {"Z:AB", "America/New_York"},
           {"Q:$NDX", "America/New_York"},
           {"I:$INDU", "America/New_York"},
           {"MPCGX", "America/New_York"},
       }) {
    EXPECT_EQ(MarketOf(symbol).zone, zone) << symbol;
  }
}

// A zone east of UTC, half an hour off, shows the offset's sign and minutes.
TEST(MarketTime, IsoTextCarriesTheOffsetWithItsSign) {
  EXPECT_EQ(IsoText({{2026, 1, 2}, TimeOfDay{3, 4, 5}, 5 * 3600 + 1800}),
            "2026-01-02T03:04:05+05:30");
  EXPECT_EQ(IsoText({{2026, 1, 2}, TimeOfDay{23, 59, 0}, -3 * 3600 - 1800}),
            "2026-01-02T23:59:00-03:30");
  EXPECT_EQ(IsoText({{2026, 1, 2}, TimeOfDay{0, 0, 0}, 0}), "2026-01-02T00:00:00+00:00");
  EXPECT_EQ(IsoText({{2026, 12, 13}, std::nullopt, 0}), "2026-12-13");
  const FixedZone kolkata(5 * 3600 + 1800);
  EXPECT_EQ(IsoText(*ReadTradeTime("9:15am", kolkata, kUtc20261216 + 4 * kHour)),
            "2026-12-16T09:15:00+05:30");
}

TEST(MarketTime, TheClockLooksEachZoneUpOnce) {
  int lookups = 0;
  const MarketClock clock(
      [&lookups](std::string_view name) {
        ++lookups;
        return LoadTimeZone(name);
      },
      kUtc20261216 + 15 * kHour);
  for (const char* symbol : {"T:ABC", "V:LNX", "Q:ABCD", "Z:AB", "T:NBK"})
    EXPECT_TRUE(clock.ReadTradeTime(symbol, "10:00am")) << symbol;
  EXPECT_EQ(lookups, 2);
  EXPECT_EQ(IsoText(*clock.ReadTradeTime("Z:AB", "2026 Jul 16 9:45")), "2026-07-16T09:45:00-04:00");
  EXPECT_EQ(clock.SessionDay("Q:ABCD"), (CalendarDate{2026, 12, 16}));
}

}  // namespace
}  // namespace korvane
