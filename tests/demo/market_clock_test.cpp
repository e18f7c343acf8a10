#include "demo/market_clock.h"

#include <gtest/gtest.h>

#include "sample_quotes.h"

namespace korvane::demo {
namespace {

TEST(MarketClock, UnixTimeIsReadInEasternStandardTime) {
  const MarketTime time = MarketTimeAt(testing::kSampleTime);
  EXPECT_EQ(time.dayNumber, testing::kSampleDay);
  EXPECT_EQ(time.minuteOfDay, 16 * 60 + 5);
}

TEST(MarketClock, DayChangesAtFiveInTheMorningUtc) {
  // 2027-01-01 04:59:59 UTC is still New Year's Eve in the market.
  const MarketTime before = MarketTimeAt(1798779599);
  const MarketTime after = MarketTimeAt(1798779600);
  EXPECT_EQ(before.minuteOfDay, 1439);
  EXPECT_EQ(after.minuteOfDay, 0);
  EXPECT_EQ(after.dayNumber, before.dayNumber + 1);
  EXPECT_EQ(UsDate(DateOfDay(before.dayNumber)), "12/31/2026");
  EXPECT_EQ(UsDate(DateOfDay(after.dayNumber)), "1/1/2027");
}

struct DateCase {
  std::int64_t dayNumber;
  const char* usDate;
  const char* shortDate;
};

TEST(MarketClock, DayNumbersBecomeCalendarDates) {
  const DateCase cases[] = {
      {0, "1/1/1970", "Jan 1"},
      {11016, "2/29/2000", "Feb 29"},
      {20803, "12/16/2026", "Dec 16"},
      {-1, "12/31/1969", "Dec 31"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(UsDate(DateOfDay(c.dayNumber)), c.usDate);
    EXPECT_EQ(ShortDate(DateOfDay(c.dayNumber)), c.shortDate);
  }
}

struct TimeCase {
  int minute;
  const char* twelveHour;
  const char* twentyFourHour;
};

TEST(MarketClock, TimesOfDayInBothNotations) {
  const TimeCase cases[] = {
      {0, "12:00am", "0:00"},           {5, "12:05am", "0:05"},
      {9 * 60 + 30, "9:30am", "9:30"},  {12 * 60, "12:00pm", "12:00"},
      {16 * 60 + 5, "4:05pm", "16:05"}, {1439, "11:59pm", "23:59"},
  };
  for (const TimeCase& c : cases) {
    EXPECT_EQ(TwelveHourTime(c.minute), c.twelveHour);
    EXPECT_EQ(TwentyFourHourTime(c.minute), c.twentyFourHour);
  }
}

TEST(MarketClock, LogTimeIsUtc) {
  EXPECT_EQ(IsoDateTime(testing::kSampleTime), "2026-12-16 21:05:00");
}

}  // namespace
}  // namespace korvane::demo
