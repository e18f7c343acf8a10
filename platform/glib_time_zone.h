#pragma once

#include <memory>
#include <string_view>

#include "ports/time_zone.h"

namespace korvane {

// The rules of an IANA zone from the system's zone data, through GLib's
// GTimeZone. A zone the system does not know (no tzdata installed) is
// warned about and read as UTC.
std::shared_ptr<const TimeZoneRules> LoadTimeZone(std::string_view name);

// Now, by the system's clock; or, when the environment variable
// KORVANE_TEST_NOW holds Unix seconds, that moment. The variable is for
// tests only: it fixes the "now" against which a time alone is dated.
UnixSeconds CurrentTime();

}  // namespace korvane
