#include "platform/glib_time_zone.h"

#include <glib.h>

#include <charconv>
#include <string>

namespace korvane {
namespace {

class GLibTimeZone final : public TimeZoneRules {
 public:
  explicit GLibTimeZone(GTimeZone* zone) : zone_(zone) {}
  ~GLibTimeZone() override { g_time_zone_unref(zone_); }
  GLibTimeZone(const GLibTimeZone&) = delete;
  GLibTimeZone& operator=(const GLibTimeZone&) = delete;

  std::int32_t OffsetAt(UnixSeconds moment) const override {
    const gint interval = g_time_zone_find_interval(zone_, G_TIME_TYPE_UNIVERSAL, moment);
    return interval < 0 ? 0 : g_time_zone_get_offset(zone_, interval);
  }

 private:
  GTimeZone* zone_;
};

constexpr char kTestNow[] = "KORVANE_TEST_NOW";

}  // namespace

std::shared_ptr<const TimeZoneRules> LoadTimeZone(std::string_view name) {
  const std::string identifier(name);
  GTimeZone* zone = g_time_zone_new_identifier(identifier.c_str());
  if (zone == nullptr) {
    g_warning(
        "the time zone %s is not on this system (is tzdata installed?); its times are "
        "read as UTC",
        identifier.c_str());
    zone = g_time_zone_new_utc();
  }
  return std::make_shared<GLibTimeZone>(zone);
}

UnixSeconds CurrentTime() {
  if (const char* fixed = g_getenv(kTestNow); fixed != nullptr && *fixed != '\0') {
    const std::string_view text(fixed);
    UnixSeconds moment = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), moment);
    if (read.ec == std::errc() && read.ptr == text.data() + text.size()) return moment;
    g_warning("%s=%s is not a number of seconds; the system's clock counts", kTestNow, fixed);
  }
  return g_get_real_time() / G_USEC_PER_SEC;
}

}  // namespace korvane
