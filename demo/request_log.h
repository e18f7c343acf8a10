#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "demo/http_server.h"

namespace korvane::demo {

// The machine's clock in milliseconds since the Unix epoch.
std::int64_t WallClockMilliseconds();

// The site's log line of one request: "2026-12-16 21:05:00.123 UTC http GET
// /path (Host: h) -> 200, 528 bytes", with ", Retry-After: N" when the reply
// has one, ended by a line feed. The value of an apikey parameter reads
// "***": a key is no one's business in a log.
std::string RequestLogLine(std::int64_t unixMilliseconds, std::string_view scheme,
                           const HttpRequest& request, const HttpResponse& response);

}  // namespace korvane::demo
