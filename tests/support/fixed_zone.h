#pragma once

#include <cstdint>

#include "ports/time_zone.h"

namespace korvane::testing_support {

// A zone that keeps one offset all year, for a test that wants to see which
// zone a time was read in, or an offset no real market has.
class FixedZone final : public TimeZoneRules {
 public:
  explicit FixedZone(std::int32_t offset) : offset_(offset) {}
  std::int32_t OffsetAt(UnixSeconds) const override { return offset_; }

 private:
  std::int32_t offset_;
};

}  // namespace korvane::testing_support
