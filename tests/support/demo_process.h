#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bus/glib_ptr.h"

namespace korvane::testing_support {

// A moment of the demo market's trading day, so that every run sees the same
// prices.
inline constexpr std::int64_t kDemoMarketClock = 1797436800 + 15 * 3600;

// korvane-demo-site on a free port of 127.0.0.1, its clock stopped at
// kDemoMarketClock, its one line per request kept in `logPath`.
class DemoProcess {
 public:
  DemoProcess(const std::string& program, const std::string& logPath);
  ~DemoProcess();
  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  std::string ProxyUrl() const { return "http://127.0.0.1:" + port_; }
  // The requests so far, one line each.
  std::string Log() const;

 private:
  std::string logPath_;
  GObjectPtr<GSubprocess> process_;
  std::string port_;
};

// The demo's last price of a listed security at kDemoMarketClock.
double DemoLast(std::string_view hostSymbol);
// Its volume in shares.
std::int64_t DemoVolume(std::string_view hostSymbol);

}  // namespace korvane::testing_support
