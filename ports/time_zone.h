#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace korvane {

// Seconds since 1970-01-01 00:00 UTC.
using UnixSeconds = std::int64_t;

// The rules of one time zone as the system's zone data gives them: which
// offset from UTC is in force at each moment. The platform reads them (GLib's
// GTimeZone); a test may write its own.
class TimeZoneRules {
 public:
  virtual ~TimeZoneRules() = default;
  // Seconds east of UTC in force at `moment` (-18000 in Toronto in winter).
  virtual std::int32_t OffsetAt(UnixSeconds moment) const = 0;
};

// The rules of a zone named as the IANA database names it
// ("America/Toronto"). Never null: a zone the system does not know is
// warned about and read as UTC.
using TimeZoneSource = std::function<std::shared_ptr<const TimeZoneRules>(std::string_view name)>;

}  // namespace korvane
