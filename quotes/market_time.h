#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ports/time_zone.h"

namespace korvane {

// A day of the calendar.
struct CalendarDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct TimeOfDay {
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
  friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

// The moment of a trade as the clocks of its market showed it: the day, the
// time of day where the site gave one, and the offset from UTC in force then.
struct MarketMoment {
  CalendarDate date;
  std::optional<TimeOfDay> time;  // none: the site gave the day alone
  std::int32_t utcOffset = 0;     // seconds east of UTC; 0 for a day alone
  friend bool operator==(const MarketMoment&, const MarketMoment&) = default;
};

// Where an exchange trades: the IANA zone of its market and the time of day
// its session opens there.
struct Market {
  std::string_view zone;  // "America/Toronto"
  int opensAtMinute = 0;  // minutes after midnight, market time
};

// The market of the exchange a host symbol names: T, V, A and M trade in
// Toronto, Q and Z in New York, an index where its exchange letter says, I:
// indices in New York. A symbol without an exchange (the host writes US
// mutual funds so) is New York's.
const Market& MarketOf(std::string_view hostSymbol);

// Reads a trade time as a site wrote it, in the market's zone `zone`, `now`
// being the moment of the run:
// - "2026 Dec 16 12:35" (Yahoo's date and time): that moment;
// - "Dec 13" (a day without its year): the latest such day up to the
//   market's today (a day or two ahead still counts as this year);
// - "12:35pm", "12:35", "12:35 PM" (a time alone): that time on the latest
//   weekday on which it is not after now, since a site shows the time alone
//   for the last trade of the market's latest trading day (holidays are not
//   known).
// Nothing for any other text, blank text included.
std::optional<MarketMoment> ReadTradeTime(std::string_view text, const TimeZoneRules& zone,
                                          UnixSeconds now);

// The day of the latest session of `market` that has opened by `now`:
// today once the market has opened, on a weekday; else the weekday before.
// What a quote without any trade time is dated with.
CalendarDate SessionDay(const Market& market, const TimeZoneRules& zone, UnixSeconds now);

// ISO 8601: "2026-12-17T23:50:00-05:00", or "2026-12-13" for a day alone.
std::string IsoText(const MarketMoment& moment);

// "2026-12-17".
std::string IsoDate(const CalendarDate& date);

// IsoText read back: "2026-12-17T23:50:00-05:00" or "2026-12-17". None for
// any other text, a day the calendar lacks or a time of day out of range.
std::optional<MarketMoment> ReadIsoText(std::string_view text);

// Whether the calendar has that day (years 1 to 9999).
bool IsCalendarDate(const CalendarDate& date);

// The market clocks of one run: its "now", and each market's zone rules,
// looked up once.
class MarketClock {
 public:
  MarketClock(TimeZoneSource zones, UnixSeconds now);

  UnixSeconds Now() const { return now_; }

  // ReadTradeTime and SessionDay in the market of a host symbol.
  std::optional<MarketMoment> ReadTradeTime(std::string_view hostSymbol,
                                            std::string_view text) const;
  CalendarDate SessionDay(std::string_view hostSymbol) const;

  const TimeZoneRules& ZoneOf(const Market& market) const;

 private:
  TimeZoneSource zones_;
  UnixSeconds now_;
  mutable std::map<std::string_view, std::shared_ptr<const TimeZoneRules>> loaded_;
};

}  // namespace korvane
