#include "quotes/market_time.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <vector>

#include "util/ascii.h"
#include "util/symbol_tables.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t kSecondsPerDay = 86400;

// Both markets open at half past nine, local time.
constexpr Market kToronto{"America/Toronto", 9 * 60 + 30};
constexpr Market kNewYork{"America/New_York", 9 * 60 + 30};

struct ExchangeMarket {
  char prefix;
  const Market* market;
};
constexpr std::array<ExchangeMarket, 7> kExchangeMarkets{{
    {'T', &kToronto},
    {'V', &kToronto},
    {'A', &kToronto},
    {'M', &kToronto},
    {'Q', &kNewYork},
    {'Z', &kNewYork},
    {'I', &kNewYork},
}};

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor != 0 && (value < 0) != (divisor < 0) ? quotient - 1 : quotient;
}

year_month_day YearMonthDay(const CalendarDate& date) {
  return year_month_day(std::chrono::year(date.year),
                        std::chrono::month(static_cast<unsigned>(date.month)),
                        std::chrono::day(static_cast<unsigned>(date.day)));
}

std::int64_t DayNumber(const CalendarDate& date) {
  return sys_days(YearMonthDay(date)).time_since_epoch().count();
}

CalendarDate DateOfDay(std::int64_t dayNumber) {
  const year_month_day date{sys_days(days(dayNumber))};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day()))};
}

bool IsWeekday(std::int64_t dayNumber) {
  const unsigned weekday = std::chrono::weekday(sys_days(days(dayNumber))).c_encoding();
  return weekday != 0 && weekday != 6;
}

// The market's clock at an instant.
MarketMoment MomentAt(const TimeZoneRules& zone, UnixSeconds instant) {
  const std::int32_t offset = zone.OffsetAt(instant);
  const std::int64_t local = instant + offset;
  const std::int64_t dayNumber = FloorDiv(local, kSecondsPerDay);
  const auto second = static_cast<int>(local - dayNumber * kSecondsPerDay);
  return {DateOfDay(dayNumber), TimeOfDay{second / 3600, second / 60 % 60, second % 60}, offset};
}

// The instant at which the market's clock shows `local` seconds of its
// calendar. An hour the clock skips in spring counts with the offset before
// the change (2:30 is 3:30 summer time); an hour it shows twice in autumn
// counts the first time.
UnixSeconds InstantOf(const TimeZoneRules& zone, std::int64_t local) {
  // Zones change their offset at most once a day: the offsets a day before
  // and a day after are the only candidates.
  const std::int32_t before = zone.OffsetAt(local - kSecondsPerDay);
  const std::int32_t after = zone.OffsetAt(local + kSecondsPerDay);
  const UnixSeconds withBefore = local - before;
  const UnixSeconds withAfter = local - after;
  const bool beforeHolds = zone.OffsetAt(withBefore) == before;
  const bool afterHolds = zone.OffsetAt(withAfter) == after;
  if (beforeHolds && afterHolds) return std::min(withBefore, withAfter);
  if (afterHolds) return withAfter;
  return withBefore;
}

std::int64_t LocalSeconds(std::int64_t dayNumber, const TimeOfDay& time) {
  return dayNumber * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
}

int MonthNumber(std::string_view name) {
  for (std::size_t i = 0; i < kMonths.size(); ++i) {
    if (kMonths[i] == name) return static_cast<int>(i) + 1;
  }
  return 0;
}

// A whole number of one to `most` digits and nothing else.
bool ReadDigits(std::string_view text, std::size_t most, int& value) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text)
    if (!IsAsciiDigit(c)) return false;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return true;
}

// Splits at single blanks; two blanks in a row, or any other space, make a
// text that is none of the forms read here.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == ' ') {
      words.push_back(text.substr(start, at - start));
      start = at + 1;
    }
  }
  return words;
}

// "h:m", "h:mm", "h:mmam", "h:mm pm" (either case): the time of day.
std::optional<TimeOfDay> ReadClock(std::string_view text) {
  int shift = -1;  // -1 for a 24-hour time
  const auto lowerEnds = [&](std::string_view suffix) {
    return text.size() >= 2 && ToAsciiLower(text[text.size() - 2]) == suffix[0] &&
           ToAsciiLower(text.back()) == suffix[1];
  };
  if (lowerEnds("am") || lowerEnds("pm")) {
    shift = lowerEnds("pm") ? 12 : 0;
    text.remove_suffix(2);
    if (text.ends_with(' ')) text.remove_suffix(1);
  }
  const std::size_t colon = text.find(':');
  TimeOfDay time;
  if (colon == std::string_view::npos || !ReadDigits(text.substr(0, colon), 2, time.hour) ||
      !ReadDigits(text.substr(colon + 1), 2, time.minute) || time.minute > 59) {
    return std::nullopt;
  }
  if (shift >= 0) {
    if (time.hour < 1 || time.hour > 12) return std::nullopt;
    time.hour = time.hour % 12 + shift;
  }
  if (time.hour > 23) return std::nullopt;
  return time;
}

// The year of a "Mon d" trade date: the latest such day up to today (29
// February looks back to the last leap year). A day or two past today is
// still this year: the site's clock may run a little ahead of ours.
std::optional<CalendarDate> DayWithoutYear(int month, int day, const CalendarDate& today) {
  const std::int64_t latest = DayNumber(today) + 2;
  for (int year = today.year; year > today.year - 8; --year) {
    const CalendarDate candidate{year, month, day};
    if (IsCalendarDate(candidate) && DayNumber(candidate) <= latest) return candidate;
  }
  return std::nullopt;
}

// The time on the latest weekday on which it is not after now.
MarketMoment DateTheTime(const TimeOfDay& time, const TimeZoneRules& zone, UnixSeconds now) {
  const std::int64_t today = DayNumber(MomentAt(zone, now).date);
  std::int64_t day = today;
  // A week back always finds a weekday that qualifies.
  while (!IsWeekday(day) || InstantOf(zone, LocalSeconds(day, time)) > now)
    --day;
  return MomentAt(zone, InstantOf(zone, LocalSeconds(day, time)));
}

}  // namespace

const Market& MarketOf(std::string_view hostSymbol) {
  HostParts parts;
  if (SplitHostSymbol(hostSymbol, parts) && parts.prefix.size() == 1) {
    for (const ExchangeMarket& row : kExchangeMarkets) {
      if (row.prefix == parts.prefix[0]) return *row.market;
    }
  }
  return kNewYork;
}

bool IsCalendarDate(const CalendarDate& date) {
  return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 &&
         date.day >= 1 && date.day <= 31 && YearMonthDay(date).ok();
}

std::optional<MarketMoment> ReadTradeTime(std::string_view text, const TimeZoneRules& zone,
                                          UnixSeconds now) {
  text = Trim(text, " \t\r\n");
  if (text.empty()) return std::nullopt;
  const std::vector<std::string_view> words = Words(text);
  CalendarDate date;
  // "2026 Dec 16 12:35": Yahoo's date and time as the server writes them.
  if (words.size() == 4 && ReadDigits(words[0], 4, date.year) &&
      (date.month = MonthNumber(words[1])) != 0 && ReadDigits(words[2], 2, date.day) &&
      IsCalendarDate(date)) {
    const std::optional<TimeOfDay> time = ReadClock(words[3]);
    if (!time) return std::nullopt;
    return MomentAt(zone, InstantOf(zone, LocalSeconds(DayNumber(date), *time)));
  }
  // "Dec 13": a day without its year, for a security that has not traded
  // today.
  int day = 0;
  if (words.size() == 2 && MonthNumber(words[0]) != 0 && ReadDigits(words[1], 2, day)) {
    const auto found = DayWithoutYear(MonthNumber(words[0]), day, MomentAt(zone, now).date);
    if (!found) return std::nullopt;
    return MarketMoment{*found, std::nullopt, 0};
  }
  // "12:35pm", "12:35": the last trade of the latest trading day.
  if (const std::optional<TimeOfDay> time = ReadClock(text)) return DateTheTime(*time, zone, now);
  return std::nullopt;
}

CalendarDate SessionDay(const Market& market, const TimeZoneRules& zone, UnixSeconds now) {
  const TimeOfDay opening{market.opensAtMinute / 60, market.opensAtMinute % 60, 0};
  return DateTheTime(opening, zone, now).date;
}

std::string IsoDate(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string IsoText(const MarketMoment& moment) {
  std::string text = IsoDate(moment.date);
  if (!moment.time) return text;
  const TimeOfDay& time = *moment.time;
  const std::int32_t east = moment.utcOffset < 0 ? -moment.utcOffset : moment.utcOffset;
  char rest[40];
  std::snprintf(rest, sizeof rest, "T%02d:%02d:%02d%c%02d:%02d", time.hour, time.minute,
                time.second, moment.utcOffset < 0 ? '-' : '+', east / 3600, east / 60 % 60);
  return text + rest;
}

std::optional<MarketMoment> ReadIsoText(std::string_view text) {
  const auto number = [&](std::size_t at, std::size_t digits, int& value) {
    return at + digits <= text.size() && ReadDigits(text.substr(at, digits), digits, value);
  };
  MarketMoment moment;
  if (!number(0, 4, moment.date.year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !number(5, 2, moment.date.month) || !number(8, 2, moment.date.day) ||
      !IsCalendarDate(moment.date))
    return std::nullopt;
  if (text.size() == 10) return moment;
  TimeOfDay time;
  int offsetHours = 0, offsetMinutes = 0;
  if (text.size() != 25 || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      (text[19] != '+' && text[19] != '-') || text[22] != ':' || !number(11, 2, time.hour) ||
      !number(14, 2, time.minute) || !number(17, 2, time.second) || !number(20, 2, offsetHours) ||
      !number(23, 2, offsetMinutes) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
      offsetHours > 23 || offsetMinutes > 59)
    return std::nullopt;
  moment.time = time;
  moment.utcOffset = (text[19] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
  return moment;
}

MarketClock::MarketClock(TimeZoneSource zones, UnixSeconds now)
    : zones_(std::move(zones)), now_(now) {}

const TimeZoneRules& MarketClock::ZoneOf(const Market& market) const {
  std::shared_ptr<const TimeZoneRules>& rules = loaded_[market.zone];
  if (!rules) rules = zones_(market.zone);
  return *rules;
}

std::optional<MarketMoment> MarketClock::ReadTradeTime(std::string_view hostSymbol,
                                                       std::string_view text) const {
  return korvane::ReadTradeTime(text, ZoneOf(MarketOf(hostSymbol)), now_);
}

CalendarDate MarketClock::SessionDay(std::string_view hostSymbol) const {
  const Market& market = MarketOf(hostSymbol);
  return korvane::SessionDay(market, ZoneOf(market), now_);
}

}  // namespace korvane
