#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// A calendar date with a time of day, as quote sites write the moment of a
// trade. No time zone: the moment is taken as the site wrote it.
struct DateTime {
  int year = 0;    // 1..9999
  int month = 0;   // 1..12
  int day = 0;     // 1..31, valid for the month
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Reads "m/d/yyyy" or "m/d/yy" with an optional time of day after a blank:
// "h:mm" or "h:mm:ss", in 24-hour form or followed by "am" or "pm" in any
// case, with or without a blank before it. Blanks around the whole text are
// allowed. A date alone is that day at 0:00. Returns nothing for any other
// text, for a time without a date, and for a day that the calendar lacks.
std::optional<DateTime> ReadDateTime(std::string_view text);

// "yyyy mmm d h:m": the year in four digits, the English three-letter month,
// then day, hour (0..23) and minute without leading zeros. Raises the
// invalid-argument error for a month or year outside the ranges above.
std::string WriteDateTime(const DateTime& moment);

}  // namespace korvane
