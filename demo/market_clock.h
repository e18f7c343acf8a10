#pragma once

#include <cstdint>
#include <string>

namespace korvane::demo {

// The demo market keeps one clock for all its exchanges: Eastern Standard
// Time all year round (UTC-5, no daylight saving), so that a given Unix time
// always means the same trading minute whatever machine runs the site. The
// market trades around the clock, every day: a demo should move whenever
// someone looks at it.
inline constexpr std::int64_t kMarketUtcOffsetSeconds = -5 * 3600;
inline constexpr int kMinutesPerDay = 24 * 60;

struct MarketDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

struct MarketTime {
  std::int64_t dayNumber = 0;  // days since 1970-01-01 in market time
  int minuteOfDay = 0;         // 0 to 1439
};

// The machine's clock: seconds since the Unix epoch.
std::int64_t WallClockSeconds();

MarketTime MarketTimeAt(std::int64_t unixSeconds);
MarketDate DateOfDay(std::int64_t dayNumber);

std::string UsDate(const MarketDate& date);         // "12/16/2026"
std::string ShortDate(const MarketDate& date);      // "Dec 16"
std::string TwelveHourTime(int minuteOfDay);        // "4:05pm"
std::string TwentyFourHourTime(int minuteOfDay);    // "16:05"
std::string IsoDateTime(std::int64_t unixSeconds);  // "2026-12-16 21:05:00" (UTC, for logs)

}  // namespace korvane::demo
