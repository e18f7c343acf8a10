#pragma once

// The real korvane-server on a private bus, as several hosts meet it: the
// demo site served in the test's own process, so that a test can hold a
// reply; a host on a connection of its own; the fixture that starts them.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bus/variant_codec.h"
#include "demo/demo_site.h"
#include "demo/http_server.h"
#include "e2e/e2e_support.h"
#include "support/child_process.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane::e2e {

using testing_support::Call;
using testing_support::CallBus;
using testing_support::CallLater;
using testing_support::ChildrenOf;
using testing_support::PendingReply;
using testing_support::PrivateBus;
using testing_support::Reply;
using testing_support::RunMainLoopUntil;
using testing_support::SignalLog;
using testing_support::TempDir;

inline constexpr char kClass[] = "Korvane.QuoteServerClass";
inline constexpr char kServer[] = "Korvane.QuoteServer";
inline constexpr std::int32_t kStockwatch = 0;
inline constexpr std::int32_t kYahoo = 1;
inline constexpr std::int32_t kCanoe = 2;

// A symbol that no site knows, whose requests the site holds until the test
// lets them go.
inline constexpr char kHangingSymbol[] = "T:HANG";

// The demo site with its clock stopped, answering in this process, able to
// hold the requests for kHangingSymbol, and to take its time over every
// request, as a real site over the network does.
class HoldingSite {
 public:
  HoldingSite()
      : site_(demo::OptionsAt([] { return kMarketClock; }, demo::LayoutChoice::kBasic)),
        server_([this](const HttpRequest& request) { return Answer(request); }) {}
  ~HoldingSite() { Release(); }

  std::string ProxyUrl() const { return server_.BaseUrl(); }
  int Holding() const { return holding_; }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }
  std::vector<std::string> Paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  void TakeForEachRequest(std::chrono::milliseconds time) { requestTime_ = time; }

 private:
  HttpResponse Answer(const HttpRequest& request);

  demo::DemoSite site_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::atomic<int> holding_{0};
  std::atomic<std::chrono::milliseconds> requestTime_{std::chrono::milliseconds(0)};
  std::vector<std::string> paths_;
  HttpServer server_;
};

// One host: a connection of its own, and what reaches it.
class Host {
 public:
  explicit Host(const PrivateBus& bus) : connection_(bus.Connect()), signals_(connection_.get()) {}

  GDBusConnection* Connection() const { return connection_.get(); }
  const SignalLog& Signals() const { return signals_; }
  const std::string& Path() const { return path_; }

  void Create() {
    const Reply reply = Call(connection_.get(), "/Korvane/QuoteServer", kClass, "Create");
    ASSERT_TRUE(reply.Ok()) << reply.error << ": " << reply.message;
    path_ = PathOf(reply);
  }
  std::shared_ptr<PendingReply> CreateLater() {
    return CallLater(connection_.get(), "/Korvane/QuoteServer", kClass, "Create");
  }
  void Created(const Reply& reply) { path_ = PathOf(reply); }

  Reply Server(const char* method, GVariant* parameters = nullptr) {
    return Call(connection_.get(), path_, kServer, method, parameters);
  }
  Reply SetWebSite(std::int32_t site) { return Server("SetWebSite", g_variant_new("(i)", site)); }
  Reply StartDownload(const std::vector<std::string>& symbols) {
    return Server("StartDownload", SymbolText(symbols));
  }
  std::shared_ptr<PendingReply> StartDownloadLater(const std::vector<std::string>& symbols) {
    return CallLater(connection_.get(), path_, kServer, "StartDownload", SymbolText(symbols));
  }

  bool Done() const { return Count("DownloadAllDone") > 0; }
  std::size_t Count(const std::string& line) const {
    const auto summary = signals_.Summary();
    return static_cast<std::size_t>(std::count(summary.begin(), summary.end(), line));
  }
  std::vector<std::string> Statuses() const { return signals_.Summary(); }

  // Symbol to Last over every quote table that reached this host.
  std::map<std::string, std::string> Quotes() const {
    std::map<std::string, std::string> quotes;
    for (const SignalLog::Entry& entry : signals_.Entries()) {
      if (entry.member != "DownloadComplete") continue;
      const GVariantPtr value(g_variant_get_child_value(entry.parameters.get(), 0));
      const Variant table = DecodeVariant(value.get());
      const SafeArray& cells = table.AsArray();
      std::int32_t symbol = 0, last = 0;
      for (std::int32_t f = cells.LowerBound(1); f <= cells.UpperBound(1); ++f) {
        const std::string name = cells.At(f, 0).ToText();
        if (name == "Symbol") symbol = f;
        if (name == "Last") last = f;
      }
      if (symbol == 0 || last == 0) continue;
      for (std::int32_t r = 1; r <= cells.UpperBound(2); ++r) {
        quotes[cells.At(symbol, r).ToText()] = cells.At(last, r).ToText();
      }
    }
    return quotes;
  }

 private:
  static std::string PathOf(const Reply& reply) {
    const gchar* path = nullptr;
    g_variant_get(reply.value.get(), "(&o)", &path);
    return path;
  }
  static GVariant* SymbolText(const std::vector<std::string>& symbols) {
    std::string text;
    for (const std::string& symbol : symbols)
      text += (text.empty() ? "" : "+") + symbol;
    return g_variant_new("((qv))", 8, g_variant_new_string(text.c_str()));
  }

  GObjectPtr<GDBusConnection> connection_;
  SignalLog signals_;
  std::string path_;
};
// Every quote a host asked for, and nothing else, at the demo site's price.
// The hanging symbol is nobody's: a site may answer it or not.
void ExpectOwnQuotes(const Host& host, const std::vector<std::string>& symbols);

// `count` hosts, each on a connection of its own, whose Creates all go out
// at once; none, with a failure added, when any Create fails.
std::vector<std::unique_ptr<Host>> CreateHostsAtOnce(const PrivateBus& bus, int count);

class HostsFixture : public ::testing::Test {
 protected:
  // `extra` is added to the environment the bus starts the server with.
  explicit HostsFixture(std::map<std::string, std::string> extra = {}) : extra_(std::move(extra)) {}

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> environment = {
        {"http_proxy", site.ProxyUrl()},  {"no_proxy", ""},
        {"XDG_CACHE_HOME", cache.Path()}, {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},          {"KORVANE_IDLE_EXIT_SECONDS", "300"}};
    for (const auto& [name, value] : extra_)
      environment[name] = value;
    return environment;
  }

  void TearDown() override {
    site.Release();
    if (HasFailure()) std::cerr << bus.Log();
  }

  // The worker that the next host to call Create gets: the router keeps one
  // started ahead of need, and starts it when it starts.
  pid_t NextWorker(GDBusConnection* connection) {
    if (!CallBus(connection, "StartServiceByName", g_variant_new("(su)", "Korvane.QuoteServer", 0))
             .Ok()) {
      return 0;
    }
    const pid_t router = RouterProcess(connection);
    pid_t spare = 0;
    RunMainLoopUntil([&] {
      for (const pid_t child : ChildrenOf(router)) {
        if (taken_.insert(child).second) spare = child;
      }
      return spare != 0;
    });
    return spare;
  }

  std::set<pid_t> taken_;  // workers already handed out

  static pid_t RouterProcess(GDBusConnection* connection) {
    const Reply reply = CallBus(connection, "GetConnectionUnixProcessID",
                                g_variant_new("(s)", "Korvane.QuoteServer"));
    guint32 router = 0;
    if (reply.Ok()) g_variant_get(reply.value.get(), "(u)", &router);
    return static_cast<pid_t>(router);
  }

  std::string RouterName(GDBusConnection* connection) const {
    const Reply reply =
        CallBus(connection, "GetNameOwner", g_variant_new("(s)", "Korvane.QuoteServer"));
    const gchar* name = "";
    if (reply.Ok()) g_variant_get(reply.value.get(), "(&s)", &name);
    return name;
  }

  std::map<std::string, std::string> extra_;
  HoldingSite site;
  TempDir cache;
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, Environment()};
};

}  // namespace korvane::e2e
