#include "demo/request_log.h"

#include <chrono>
#include <cstdio>

#include "demo/market_clock.h"

namespace korvane::demo {
namespace {

constexpr std::string_view kKeyParameter = "apikey=";

std::string LoggedTarget(const std::string& target) {
  std::string logged = target;
  const std::size_t query = logged.find('?');
  if (query == std::string::npos) return logged;
  std::size_t at = query + 1;
  while (at < logged.size()) {
    std::size_t end = logged.find('&', at);
    if (end == std::string::npos) end = logged.size();
    if (std::string_view(logged).substr(at, end - at).starts_with(kKeyParameter)) {
      const std::size_t value = at + kKeyParameter.size();
      logged.replace(value, end - value, "***");
      end = value + 3;
    }
    at = end + 1;
  }
  return logged;
}

}  // namespace

std::int64_t WallClockMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string RequestLogLine(std::int64_t unixMilliseconds, std::string_view scheme,
                           const HttpRequest& request, const HttpResponse& response) {
  char millis[8];
  std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(unixMilliseconds % 1000));
  std::string line = IsoDateTime(unixMilliseconds / 1000) + millis + " UTC " + std::string(scheme) +
                     " " + request.method + " " + LoggedTarget(request.target);
  if (!request.viaProxy && !request.host.empty()) line += " (Host: " + request.host + ")";
  if (response.closeWithoutReply) return line + " -> connection closed without reply\n";
  line += " -> " + std::to_string(response.status) + ", " + std::to_string(response.body.size()) +
          " bytes";
  for (const auto& [name, value] : response.headers)
    if (name == "Retry-After") line += ", Retry-After: " + value;
  return line + "\n";
}

}  // namespace korvane::demo
