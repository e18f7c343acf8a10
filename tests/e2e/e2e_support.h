#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bus/glib_ptr.h"
#include "demo/demo_site.h"
#include "demo/http_server.h"
#include "support/child_process.h"

namespace korvane::e2e {

// A moment of the demo market's trading day, so that every run sees the same
// prices.
inline constexpr std::int64_t kMarketClock = 1797436800 + 15 * 3600;

// korvane-demo-site as a process on a free port of 127.0.0.1, its clock
// stopped at `clock` (Unix seconds), its Stockwatch pages in `layout`
// ("basic" or "trade"). Given a log path, its one line per request goes
// there. The program is the build tree's unless another (an installed one)
// is given.
class DemoSiteProcess {
 public:
  explicit DemoSiteProcess(std::string logPath = {}, std::int64_t clock = kMarketClock,
                           const std::string& layout = "basic",
                           const std::string& program = KORVANE_DEMO_SITE);
  ~DemoSiteProcess();
  std::string ProxyUrl() const { return "http://127.0.0.1:" + port_; }
  // The requests so far, one line each (with a log path).
  std::string Log() const;

 private:
  std::string logPath_;
  GObjectPtr<GSubprocess> process_;
  std::string port_;
};

// The demo site's own pages served from within the test, with two changes a
// test may ask for: a text of every reply replaced by another, and requests
// naming a given text held without an answer until the site is destroyed.
class AlteredDemoSite {
 public:
  AlteredDemoSite();
  ~AlteredDemoSite();
  void Replace(std::string from, std::string to);
  void Hold(std::string requestText);
  // Waits until a request is being held; false at the deadline.
  bool WaitUntilHolding(std::chrono::milliseconds deadline);
  // How many requests have been held so far.
  int HeldCount();
  std::string ProxyUrl() const { return server_.BaseUrl(); }

 private:
  HttpResponse Answer(const HttpRequest& request);

  demo::DemoSite site_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool releasing_ = false;
  std::condition_variable holding_;
  int holdingCount_ = 0;
  std::vector<std::pair<std::string, std::string>> replacements_;
  std::vector<std::string> held_;
  HttpServer server_;
};

// Runs a program to its end with extra environment; returns its output.
testing_support::ToolResult RunProgram(const std::vector<std::string>& argv,
                                       const std::map<std::string, std::string>& environment);

// Splits the CSV that `korvane --format csv` prints into rows of fields,
// keyed by the names of the header.
std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& text);

// The last price of a demo security at the test's market moment.
double DemoLast(std::string_view hostSymbol);
// Its volume in shares.
std::int64_t DemoVolume(std::string_view hostSymbol);

// A program on a pseudo-terminal of its own, as a person at a terminal runs
// it: its standard input, output and error are the terminal, and what is
// typed there (Ctrl-C included) reaches it as it would from a keyboard.
class TerminalProcess {
 public:
  TerminalProcess(const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& environment,
                  unsigned short columns = 200);
  ~TerminalProcess();
  TerminalProcess(const TerminalProcess&) = delete;
  TerminalProcess& operator=(const TerminalProcess&) = delete;

  // Reads what the terminal shows until `text` appears; false at the
  // deadline or the end of the output.
  bool WaitFor(const std::string& text, std::chrono::milliseconds deadline);
  void Type(const std::string& keys);
  void Signal(int signal);
  // Reads to the end and waits for the exit status; -1 when the program did
  // not end by the deadline (it is killed then) or ended by a signal.
  int Finish(std::chrono::milliseconds deadline);
  // Everything the terminal showed, line ends as the terminal sends them.
  const std::string& Screen() const { return screen_; }

 private:
  bool ReadSome(std::chrono::milliseconds deadline);

  pid_t pid_ = -1;
  int terminal_ = -1;
  std::string screen_;
};

}  // namespace korvane::e2e
