#include "util/date_time.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/raised_kind.h"

namespace korvane {
namespace {

struct Written {
  std::string text;
  std::string moment;  // as WriteDateTime writes it
};

// Reads and writes each text, as a quote site's trade time passes through.
void ExpectWritten(const std::vector<Written>& cases) {
  for (const Written& entry : cases) {
    SCOPED_TRACE("text: \"" + entry.text + "\"");
    const std::optional<DateTime> moment = ReadDateTime(entry.text);
    ASSERT_TRUE(moment.has_value());
    EXPECT_EQ(WriteDateTime(*moment), entry.moment);
  }
}

void ExpectUnreadable(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    EXPECT_FALSE(ReadDateTime(text).has_value()) << "text: \"" << text << "\"";
  }
}

TEST(ReadDateTime, ReadsEveryPartOfADateAndTime) {
  const std::optional<DateTime> moment = ReadDateTime("1/23/2002 4:05:09pm");
  ASSERT_TRUE(moment.has_value());
  EXPECT_EQ(*moment, (DateTime{2002, 1, 23, 16, 5, 9}));
}

TEST(ReadDateTime, ReadsTwelveAndTwentyFourHourTimes) {
  ExpectWritten({
      {"1/23/2002 4:05pm", "2002 Jan 23 16:5"},
      {"1/23/2002 4:05PM", "2002 Jan 23 16:5"},
      {"1/23/2002 4:05 pm", "2002 Jan 23 16:5"},
      {"1/23/2002 4:05 Pm", "2002 Jan 23 16:5"},
      {"1/23/2002 9:30am", "2002 Jan 23 9:30"},
      {"1/23/2002 9:30 AM", "2002 Jan 23 9:30"},
      {"1/23/2002 12:00am", "2002 Jan 23 0:0"},
      {"1/23/2002 12:10AM", "2002 Jan 23 0:10"},
      {"1/23/2002 12:10pm", "2002 Jan 23 12:10"},
      {"1/23/2002 11:59pm", "2002 Jan 23 23:59"},
      {"1/23/2002 16:05", "2002 Jan 23 16:5"},
      {"1/23/2002 0:00", "2002 Jan 23 0:0"},
      {"1/23/2002 23:59:59", "2002 Jan 23 23:59"},
      {"1/23/2002 04:05:30pm", "2002 Jan 23 16:5"},
  });
}

TEST(ReadDateTime, TakesADateAloneAsMidnight) {
  ExpectWritten({
      {"1/23/2002", "2002 Jan 23 0:0"},
      {"12/31/1999", "1999 Dec 31 0:0"},
      {"01/02/2003", "2003 Jan 2 0:0"},
  });
}

TEST(ReadDateTime, PlacesTwoDigitYearsAroundThePivot) {
  ExpectWritten({
      {"1/23/02 4:05pm", "2002 Jan 23 16:5"},
      {"1/23/00", "2000 Jan 23 0:0"},
      {"1/23/29", "2029 Jan 23 0:0"},
      {"1/23/30", "1930 Jan 23 0:0"},
      {"12/31/99 11:59pm", "1999 Dec 31 23:59"},
  });
}

TEST(ReadDateTime, AllowsBlanksAroundTheText) {
  ExpectWritten({
      {" 1/23/2002 4:05pm ", "2002 Jan 23 16:5"},
      {"1/23/2002   4:05pm", "2002 Jan 23 16:5"},
      {"\t1/23/2002\t", "2002 Jan 23 0:0"},
  });
}

TEST(ReadDateTime, KnowsTheLengthOfEveryMonth) {
  ExpectWritten({
      {"1/31/2002", "2002 Jan 31 0:0"},
      {"2/28/2002", "2002 Feb 28 0:0"},
      {"2/29/2004", "2004 Feb 29 0:0"},
      {"2/29/2000", "2000 Feb 29 0:0"},
      {"4/30/2002", "2002 Apr 30 0:0"},
      {"12/31/2002", "2002 Dec 31 0:0"},
  });
  ExpectUnreadable({"1/32/2002", "2/29/2002", "2/29/1900", "2/30/2004", "4/31/2002", "6/31/2002",
                    "9/31/2002", "11/31/2002"});
}

TEST(ReadDateTime, RejectsDatesOutsideTheCalendar) {
  ExpectUnreadable({"13/1/2002", "0/1/2002", "1/0/2002", "1/23/0000", "13/23/2002 4:05pm"});
}

TEST(ReadDateTime, RejectsATimeWithoutADate) {
  ExpectUnreadable({"4:05pm", "16:05", "4:05:30 pm"});
}

TEST(ReadDateTime, RejectsTimesOutsideTheClock) {
  ExpectUnreadable({"1/23/2002 24:00", "1/23/2002 4:60", "1/23/2002 4:05:60", "1/23/2002 13:05pm",
                    "1/23/2002 0:05am", "1/23/2002 99:00"});
}

TEST(ReadDateTime, RejectsOtherNotations) {
  ExpectUnreadable({
      "",
      " ",
      "N/A",
      "N/A 4:05pm",
      "1/23",
      "1/23/",
      "1/23/2",
      "1/23/202",
      "1/23/20021",
      "123/1/2002",
      "1/234/2002",
      "1-23-2002",
      "2002/1/23",
      "Jan 23 2002",
      "1/23/2002 4",
      "1/23/2002 4:",
      "1/23/2002 4:5pm",
      "1/23/2002 4:05:5",
      "1/23/2002 4:05xm",
      "1/23/2002 4:05p",
      "1/23/2002 4:05pmx",
      "1/23/2002 pm",
      "1/23/20024:05pm",
      "1/23/2002 4:05pm 4:06pm",
      "a1/23/2002",
  });
}

TEST(WriteDateTime, WritesEveryMonthInEnglish) {
  const std::vector<std::string> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(WriteDateTime(DateTime{2002, month, 5, 0, 0, 0}),
              "2002 " + names[static_cast<std::size_t>(month - 1)] + " 5 0:0");
  }
}

TEST(WriteDateTime, WritesTheYearInFourDigitsAndTheRestWithoutLeadingZeros) {
  EXPECT_EQ(WriteDateTime(DateTime{987, 3, 7, 8, 9, 10}), "0987 Mar 7 8:9");
  EXPECT_EQ(WriteDateTime(DateTime{2002, 10, 10, 10, 10, 10}), "2002 Oct 10 10:10");
}

// Only the year and the month are checked: the rest is written as it
// stands, even far outside its range.
TEST(WriteDateTime, WritesDayAndTimeAsTheyStandWhateverTheirRange) {
  constexpr int kLeast = std::numeric_limits<int>::min();
  constexpr int kMost = std::numeric_limits<int>::max();
  EXPECT_EQ(WriteDateTime(DateTime{9999, 12, -5, 0, -1, 0}), "9999 Dec -5 0:-1");
  EXPECT_EQ(WriteDateTime(DateTime{1, 1, kLeast, kMost, kLeast, 0}),
            "0001 Jan -2147483648 2147483647:-2147483648");
}

TEST(WriteDateTime, RejectsAMonthOutsideTheYear) {
  for (int month : {0, 13}) {
    EXPECT_EQ(KindRaisedBy([&] {
                WriteDateTime(DateTime{2002, month, 1, 0, 0, 0});
              }),
              ErrorKind::kInvalidArgument)
        << "month " << month;
  }
}

}  // namespace
}  // namespace korvane
