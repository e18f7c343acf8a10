#pragma once

#include <memory>

#include "quotes/described_reply.h"

namespace korvane {

// The reader of a described site's trade times on GLib's zone data
// (GTimeZone): unix seconds or milliseconds, ISO 8601 with or without an
// offset, or a strftime pattern read in the C locale; a moment without an
// offset is taken in the zone given. LastTraded comes out with that zone's
// offset at the moment ("2026-12-16T16:05:00-05:00"). Each zone is loaded
// once per reader.
TradeTimeReader GLibTradeTimeReader();

}  // namespace korvane
