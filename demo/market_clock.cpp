#include "demo/market_clock.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace korvane::demo {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t WallClockSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

MarketTime MarketTimeAt(std::int64_t unixSeconds) {
  const std::int64_t local = unixSeconds + kMarketUtcOffsetSeconds;
  const std::int64_t dayNumber = FloorDiv(local, kSecondsPerDay);
  const std::int64_t secondOfDay = local - dayNumber * kSecondsPerDay;
  return {dayNumber, static_cast<int>(secondOfDay / 60)};
}

// The proleptic Gregorian calendar from a day count (the days-from-civil
// algorithm run backwards), so that dates far from today need no time zone
// database.
MarketDate DateOfDay(std::int64_t dayNumber) {
  const std::int64_t shifted = dayNumber + 719468;
  const std::int64_t era = FloorDiv(shifted, 146097);
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::string UsDate(const MarketDate& date) {
  return std::to_string(date.month) + "/" + std::to_string(date.day) + "/" +
         std::to_string(date.year);
}

std::string ShortDate(const MarketDate& date) {
  return std::string(kMonthNames[static_cast<std::size_t>(date.month - 1)]) + " " +
         std::to_string(date.day);
}

std::string TwelveHourTime(int minuteOfDay) {
  const int hour = minuteOfDay / 60;
  const int displayHour = hour % 12 == 0 ? 12 : hour % 12;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d%s", displayHour, minuteOfDay % 60,
                hour < 12 ? "am" : "pm");
  return text;
}

std::string TwentyFourHourTime(int minuteOfDay) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

std::string IsoDateTime(std::int64_t unixSeconds) {
  const std::int64_t dayNumber = FloorDiv(unixSeconds, kSecondsPerDay);
  const std::int64_t secondOfDay = unixSeconds - dayNumber * kSecondsPerDay;
  const MarketDate date = DateOfDay(dayNumber);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day,
                static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                static_cast<int>(secondOfDay % 60));
  return text;
}

}  // namespace korvane::demo
