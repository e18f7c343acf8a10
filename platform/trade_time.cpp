#include "platform/trade_time.h"

#include <glib.h>
#include <locale.h>
#include <time.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace korvane {
namespace {

// 0001-01-01 to 9999-12-31: what ISO 8601 without an extended year writes.
constexpr gint64 kFirstSecond = -62135596800;
constexpr gint64 kLastSecond = 253402300799;

std::string_view Blankless(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// The offset of a zone at a moment. A reply's times lie close together, and
// GLib looks an interval up by walking the zone's transitions: the offset of
// a whole hour is kept once both its ends are seen in one interval.
class OffsetCache {
 public:
  gint32 OffsetAt(GTimeZone* zone, gint64 utc) {
    const gint64 hour = utc >= 0 ? utc / 3600 : (utc - 3599) / 3600;
    if (zone == zone_ && hour == hour_) return offset_;
    const int interval = g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, utc);
    const gint32 offset = interval < 0 ? 0 : g_time_zone_get_offset(zone, interval);
    if (interval >= 0 &&
        g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, hour * 3600) == interval &&
        g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, hour * 3600 + 3599) == interval) {
      zone_ = zone;
      hour_ = hour;
      offset_ = offset;
    }
    return offset;
  }

 private:
  GTimeZone* zone_ = nullptr;
  gint64 hour_ = 0;
  gint32 offset_ = 0;
};

class ZoneCache {
 public:
  ZoneCache() = default;
  ZoneCache(const ZoneCache&) = delete;
  ZoneCache& operator=(const ZoneCache&) = delete;
  ~ZoneCache() {
    for (auto& [name, zone] : zones_)
      if (zone) g_time_zone_unref(zone);
    if (cLocale_) freelocale(cLocale_);
  }

  GTimeZone* Zone(std::string_view name) {
    const auto found = zones_.find(name);
    if (found != zones_.end()) return found->second;
    GTimeZone* zone = g_time_zone_new_identifier(std::string(name).c_str());
    zones_.emplace(std::string(name), zone);
    return zone;
  }

  OffsetCache& Offsets() { return offsets_; }

  locale_t CLocale() {
    if (!cLocale_) cLocale_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return cLocale_;
  }

 private:
  std::map<std::string, GTimeZone*, std::less<>> zones_;
  locale_t cLocale_ = nullptr;
  OffsetCache offsets_;
};

void Digits(char*& out, unsigned value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  out += count;
}

std::string Iso(gint64 utc, gint32 offset) {
  using namespace std::chrono;
  const gint64 local = utc + offset;
  const gint64 dayNumber = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  const auto second = static_cast<unsigned>(local - dayNumber * 86400);
  const year_month_day date{sys_days{days{dayNumber}}};
  const unsigned minutes = static_cast<unsigned>(offset < 0 ? -offset : offset) / 60;
  char text[32];
  char* out = text;
  Digits(out, static_cast<unsigned>(static_cast<int>(date.year())), 4);
  *out++ = '-';
  Digits(out, static_cast<unsigned>(date.month()), 2);
  *out++ = '-';
  Digits(out, static_cast<unsigned>(date.day()), 2);
  *out++ = 'T';
  Digits(out, second / 3600, 2);
  *out++ = ':';
  Digits(out, second / 60 % 60, 2);
  *out++ = ':';
  Digits(out, second % 60, 2);
  *out++ = offset < 0 ? '-' : '+';
  Digits(out, minutes / 60, 2);
  *out++ = ':';
  Digits(out, minutes % 60, 2);
  return std::string(text, out);
}

std::optional<std::string> FromUnix(std::string_view text, double unitsPerSecond, GTimeZone* zone,
                                    OffsetCache& offsets) {
  text = Blankless(text);
  double value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size())
    return std::nullopt;
  const double seconds = value / unitsPerSecond;
  if (!(seconds >= static_cast<double>(kFirstSecond) &&
        seconds <= static_cast<double>(kLastSecond)))
    return std::nullopt;
  const auto utc = static_cast<gint64>(std::floor(seconds));
  return Iso(utc, offsets.OffsetAt(zone, utc));
}

bool IsIsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int year = 0, month = 0, day = 0;
  if (std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return false;
  using namespace std::chrono;
  return year_month_day(std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                        std::chrono::day(static_cast<unsigned>(day)))
      .ok();
}

std::optional<std::string> FromIso(std::string_view text, GTimeZone* zone, OffsetCache& offsets) {
  text = Blankless(text);
  if (IsIsoDate(text)) return std::string(text);
  std::string iso(text);
  // "2026-12-16 16:05": a date column and a time column joined by a blank.
  if (iso.size() > 10 && iso[10] == ' ' && IsIsoDate(std::string_view(iso).substr(0, 10)))
    iso[10] = 'T';
  GDateTime* moment = g_date_time_new_from_iso8601(iso.c_str(), zone);
  if (moment == nullptr) return std::nullopt;
  const gint64 utc = g_date_time_to_unix(moment);
  g_date_time_unref(moment);
  return Iso(utc, offsets.OffsetAt(zone, utc));
}

// Local time in `zone` to UTC. A time in a spring-forward gap is read with
// the offset before the change, as clocks that were not put forward would
// show it (02:30 is 03:30 daylight time).
gint64 UtcOfLocal(gint64 local, GTimeZone* zone) {
  gint64 adjusted = local;
  const int interval = g_time_zone_adjust_time(zone, G_TIME_TYPE_STANDARD, &adjusted);
  if (interval < 0) return local;
  const int before = adjusted != local && interval > 0 ? interval - 1 : interval;
  return local - g_time_zone_get_offset(zone, before);
}

std::optional<std::string> FromPattern(std::string_view text, const std::string& pattern,
                                       GTimeZone* zone, locale_t cLocale, OffsetCache& offsets) {
  const std::string copy(Blankless(text));
  struct tm fields {};
  fields.tm_year = INT_MIN;
  fields.tm_mday = 0;
  fields.tm_mon = -1;
  fields.tm_hour = -1;
  fields.tm_min = -1;
  const char* end = strptime_l(copy.c_str(), pattern.c_str(), &fields, cLocale);
  if (end == nullptr || !Blankless(end).empty()) return std::nullopt;
  const bool hasDate = fields.tm_year != INT_MIN && fields.tm_mon >= 0 && fields.tm_mday > 0;
  const bool hasTime = fields.tm_hour >= 0 && fields.tm_min >= 0;
  char out[40];
  if (hasTime && !hasDate) {
    std::snprintf(out, sizeof out, "%02d:%02d", fields.tm_hour, fields.tm_min);
    return std::string(out);
  }
  if (!hasDate) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date(std::chrono::year(fields.tm_year + 1900),
                            std::chrono::month(static_cast<unsigned>(fields.tm_mon + 1)),
                            std::chrono::day(static_cast<unsigned>(fields.tm_mday)));
  if (!date.ok() || fields.tm_year + 1900 < 1 || fields.tm_year + 1900 > 9999) return std::nullopt;
  if (!hasTime) {
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return std::string(out);
  }
  const gint64 local = static_cast<gint64>(sys_days(date).time_since_epoch().count()) * 86400 +
                       fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
  const gint64 utc = UtcOfLocal(local, zone);
  return Iso(utc, offsets.OffsetAt(zone, utc));
}

}  // namespace

TradeTimeReader GLibTradeTimeReader() {
  auto cache = std::make_shared<ZoneCache>();
  return [cache](std::string_view text, TimeFormat format, std::string_view pattern,
                 std::string_view zoneName) -> std::optional<std::string> {
    GTimeZone* zone = cache->Zone(zoneName);
    if (zone == nullptr) return std::nullopt;
    switch (format) {
      case TimeFormat::kUnix:
        return FromUnix(text, 1, zone, cache->Offsets());
      case TimeFormat::kUnixMs:
        return FromUnix(text, 1000, zone, cache->Offsets());
      case TimeFormat::kIso8601:
        return FromIso(text, zone, cache->Offsets());
      case TimeFormat::kPattern:
        return FromPattern(text, std::string(pattern), zone, cache->CLocale(), cache->Offsets());
    }
    return std::nullopt;
  };
}

}  // namespace korvane
