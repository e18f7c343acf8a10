// Several hosts on one korvane-server at once, each on a connection of its
// own: what one does never changes what another sees, a request that hangs
// for one holds up nobody else, and a worker that dies takes only its own
// host's objects with it. The real server fetches from the demo site, served
// in this process so that a test can hold a reply.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "bus/variant_codec.h"
#include "demo/demo_site.h"
#include "demo/quote_model.h"
#include "demo/universe.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::Call;
using testing_support::CallBus;
using testing_support::CallLater;
using testing_support::ChildrenOf;
using testing_support::PendingReply;
using testing_support::PrivateBus;
using testing_support::ProcessRunning;
using testing_support::Reply;
using testing_support::RunMainLoopFor;
using testing_support::RunMainLoopUntil;
using testing_support::SignalLog;
using testing_support::TempDir;

constexpr std::int64_t kMarketClock = 1797436800 + 15 * 3600;
constexpr char kClass[] = "Korvane.QuoteServerClass";
constexpr char kServer[] = "Korvane.QuoteServer";
constexpr std::int32_t kStockwatch = 0;
constexpr std::int32_t kYahoo = 1;
constexpr std::int32_t kCanoe = 2;

// A symbol that no site knows, whose requests the site holds until the test
// lets them go.
constexpr char kHangingSymbol[] = "T:HANG";

double DemoLast(std::string_view hostSymbol) {
  for (const demo::Security& security : demo::Universe()) {
    if (security.hostSymbol == hostSymbol) return demo::QuoteAt(security, kMarketClock).last;
  }
  ADD_FAILURE() << "not a demo security: " << hostSymbol;
  return 0;
}

// The demo site with its clock stopped, answering in this process, able to
// hold the requests for kHangingSymbol.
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

 private:
  HttpResponse Answer(const HttpRequest& request) {
    {
      std::unique_lock lock(mutex_);
      paths_.push_back(request.path);
      if (request.path.find("HANG") != std::string::npos) {
        ++holding_;
        // A held request that nobody lets go must not outlive the test.
        wake_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
        --holding_;
      }
    }
    return site_.Handle(request);
  }

  demo::DemoSite site_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::atomic<int> holding_{0};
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
void ExpectOwnQuotes(const Host& host, const std::vector<std::string>& symbols) {
  std::set<std::string> got;
  for (const auto& [symbol, last] : host.Quotes()) {
    if (symbol == kHangingSymbol) continue;
    got.insert(symbol);
    EXPECT_NEAR(std::stod(last), DemoLast(symbol), 1e-2) << symbol;
  }
  std::set<std::string> expected(symbols.begin(), symbols.end());
  expected.erase(kHangingSymbol);
  EXPECT_EQ(got, expected);
}

class HostsApartTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"http_proxy", site.ProxyUrl()},  {"no_proxy", ""},
            {"XDG_CACHE_HOME", cache.Path()}, {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},          {"KORVANE_IDLE_EXIT_SECONDS", "300"}};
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

  HoldingSite site;
  TempDir cache;
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, Environment()};
};

TEST_F(HostsApartTest, AnotherHostsCreateLeavesTheChosenSite) {
  Host a(bus), b(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  b.Create();
  ASSERT_TRUE(a.StartDownload({"T:ABC", "Q:ABCD"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  EXPECT_THAT(a.Statuses(), Not(Contains("StatusChange No symbols distributed.")));
  ExpectOwnQuotes(a, {"T:ABC", "Q:ABCD"});
}

TEST_F(HostsApartTest, AnotherHostsReleaseOrDepartureLeavesTheProcessor) {
  Host a(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kCanoe).Ok());
  {
    Host released(bus), leaving(bus);
    released.Create();
    ASSERT_TRUE(released.SetWebSite(kCanoe).Ok());
    ASSERT_TRUE(released.Server("Release").Ok());
    leaving.Create();
    ASSERT_TRUE(leaving.SetWebSite(kCanoe).Ok());
    g_dbus_connection_close_sync(leaving.Connection(), nullptr, nullptr);
  }
  // The router has seen the departure once another Create has been served.
  Host c(bus);
  c.Create();
  ASSERT_TRUE(a.StartDownload({"T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  EXPECT_THAT(a.Statuses(), Not(Contains("StatusChange No quotes downloaded.")));
  ExpectOwnQuotes(a, {"T:ABC"});
}

TEST_F(HostsApartTest, AnotherHostsSiteDoesNotRedirectARun) {
  Host a(bus), b(bus);
  a.Create();
  b.Create();
  ASSERT_TRUE(a.SetWebSite(kStockwatch).Ok());
  // Two Stockwatch batches: the first hangs, and the second is still to come
  // when the other host chooses Canoe.
  const std::vector<std::string> symbols = {kHangingSymbol, "T:ABC", "T:NBK", "T:CRW",
                                            "T:PRX",        "T:HVS", "T:TMB", "T:BRL",
                                            "Q:ABCD",       "Z:AB",  "Z:GRN", "Q:QFNT"};
  ASSERT_TRUE(a.StartDownload(symbols).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  ASSERT_TRUE(b.SetWebSite(kCanoe).Ok());
  ASSERT_TRUE(b.StartDownload({"V:CDM"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return b.Done(); })) << bus.Log();
  site.Release();
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  for (const std::string& path : site.Paths()) {
    if (path.find("V:CDM") != std::string::npos || path.find("CDM") != std::string::npos) {
      EXPECT_THAT(path, HasSubstr("/fq/canoe/")) << path;
    } else {
      EXPECT_THAT(path, HasSubstr("/sw/quote.dbm")) << path;
    }
  }
  ExpectOwnQuotes(a, symbols);
  ExpectOwnQuotes(b, {"V:CDM"});
}

TEST_F(HostsApartTest, AHangingRequestHoldsUpNoOtherHost) {
  Host a(bus), b(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(a.StartDownload({kHangingSymbol, "T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  // While a's request hangs, b is created and downloads all it asked for.
  b.Create();
  ASSERT_TRUE(b.SetWebSite(kCanoe).Ok());
  ASSERT_TRUE(b.StartDownload({"T:ABC", "Z:AB"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return b.Done(); })) << bus.Log();
  EXPECT_GT(site.Holding(), 0);
  EXPECT_FALSE(a.Done());
  ExpectOwnQuotes(b, {"T:ABC", "Z:AB"});
  site.Release();
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  ExpectOwnQuotes(a, {"T:ABC"});
}

// A one-call Fetch runs in a process of its own: while a host's run waits,
// a Fetch of another site answers, and the host's choice of site stands.
TEST_F(HostsApartTest, AFetchTouchesNoHostsObjects) {
  Host a(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(a.StartDownload({kHangingSymbol, "T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  GObjectPtr<GDBusConnection> caller = bus.Connect();
  const char* sites[] = {"canoe", nullptr};
  const char* symbols[] = {"Z:AB", nullptr};
  const Reply fetched = Call(caller.get(), "/Korvane/Quotes", "Korvane.Quotes1", "Fetch",
                             g_variant_new("(^as^as)", sites, symbols));
  ASSERT_TRUE(fetched.Ok()) << fetched.error << ": " << fetched.message << bus.Log();
  gchar* printed = g_variant_print(fetched.value.get(), FALSE);
  EXPECT_THAT(printed, HasSubstr("'Z:AB'"));
  g_free(printed);
  EXPECT_FALSE(a.Done());
  site.Release();
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  ExpectOwnQuotes(a, {"T:ABC"});
  // The next run of the host still asks Yahoo.
  const std::size_t asked = site.Paths().size();
  ASSERT_TRUE(a.StartDownload({"Q:ABCD"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Count("DownloadAllDone") == 2; })) << bus.Log();
  const std::vector<std::string> paths = site.Paths();
  ASSERT_GT(paths.size(), asked);
  EXPECT_EQ(paths[asked].rfind("/d/quotes.cvs?", 0), 0u) << paths[asked];
}

TEST_F(HostsApartTest, FiftyHostsAtOnceEachGetTheirOwnTables) {
  const std::vector<std::string> pool = {"T:ABC",  "T:NBK", "T:CRW", "T:PRX",
                                         "Q:ABCD", "Z:AB",  "V:CDM", "I:$INDU"};
  constexpr int kHosts = 50;
  std::vector<std::unique_ptr<Host>> hosts;
  std::vector<std::shared_ptr<PendingReply>> pending;
  for (int i = 0; i < kHosts; ++i) {
    hosts.push_back(std::make_unique<Host>(bus));
    pending.push_back(hosts.back()->CreateLater());
  }
  ASSERT_TRUE(RunMainLoopUntil([&] {
    return std::all_of(pending.begin(), pending.end(), [](const auto& p) { return p->done; });
  })) << bus.Log();
  std::vector<std::vector<std::string>> asked(kHosts);
  for (int i = 0; i < kHosts; ++i) {
    ASSERT_TRUE(pending[i]->reply.Ok()) << pending[i]->reply.message;
    hosts[i]->Created(pending[i]->reply);
    ASSERT_TRUE(hosts[i]->SetWebSite(i % 3).Ok());
    asked[i] = {pool[i % pool.size()], pool[(i / 3 + 5) % pool.size()]};
  }
  pending.clear();
  for (int i = 0; i < kHosts; ++i)
    pending.push_back(hosts[i]->StartDownloadLater(asked[i]));
  ASSERT_TRUE(RunMainLoopUntil(
      [&] {
        return std::all_of(hosts.begin(), hosts.end(), [](const auto& h) { return h->Done(); });
      },
      std::chrono::seconds(60)))
      << bus.Log();
  int correct = 0;
  for (int i = 0; i < kHosts; ++i) {
    SCOPED_TRACE("host " + std::to_string(i));
    EXPECT_TRUE(pending[i]->reply.Ok()) << pending[i]->reply.message;
    ExpectOwnQuotes(*hosts[i], asked[i]);
    std::set<std::string> got;
    for (const auto& [symbol, last] : hosts[i]->Quotes())
      got.insert(symbol);
    if (got == std::set<std::string>(asked[i].begin(), asked[i].end())) ++correct;
  }
  EXPECT_EQ(correct, kHosts);
}

TEST_F(HostsApartTest, AKilledWorkerEndsOnlyItsOwnHostsObjects) {
  Host a(bus), b(bus);
  const pid_t workerOfA = NextWorker(a.Connection());
  ASSERT_GT(workerOfA, 0);
  a.Create();
  const std::string routerName = RouterName(a.Connection());
  b.Create();
  ASSERT_TRUE(b.SetWebSite(kYahoo).Ok());
  ASSERT_EQ(kill(workerOfA, SIGKILL), 0);
  ASSERT_TRUE(RunMainLoopUntil([&] {
    return a.Server("ShowOriginal").error == "org.freedesktop.DBus.Error.UnknownObject";
  })) << bus.Log();
  // The cause is logged once the router has reaped the process.
  EXPECT_TRUE(RunMainLoopUntil([&] {
    return bus.Log().find("was killed by signal 9") != std::string::npos;
  })) << bus.Log();
  // The router and the other host go on as before.
  EXPECT_EQ(RouterName(b.Connection()), routerName);
  ASSERT_TRUE(b.StartDownload({"T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return b.Done(); })) << bus.Log();
  ExpectOwnQuotes(b, {"T:ABC"});
  // The host whose worker died starts afresh with its next Create.
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kCanoe).Ok());
  ASSERT_TRUE(a.StartDownload({"Z:AB"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done(); })) << bus.Log();
  ExpectOwnQuotes(a, {"Z:AB"});
}

// The interface has no event for a worker's death; korvane over the bus
// still notices that its run's object has ended, says so and stops waiting.
TEST_F(HostsApartTest, KorvaneOverTheBusEndsWhenItsWorkerDies) {
  Host watcher(bus);
  const pid_t worker = NextWorker(watcher.Connection());
  ASSERT_GT(worker, 0);
  testing_support::ChildEnvironment environment;
  for (const auto& [name, value] : Environment())
    environment.Set(name, value);
  environment.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  const std::string errors = cache.Path() + "/korvane.err";
  testing_support::ChildProcess korvane(
      {KORVANE_COMMAND, "quote", "--bus", "-s", "yahoo", kHangingSymbol}, environment, errors);
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() == 1; })) << bus.Log();
  ASSERT_EQ(kill(worker, SIGKILL), 0);
  const std::optional<int> status = korvane.Finish(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "korvane still waits";
  EXPECT_EQ(*status, 1);
  EXPECT_THAT(testing_support::ReadFile(errors), HasSubstr("korvane-server ended the run: "));
}

TEST_F(HostsApartTest, AHostLeavingEndsItsWorkerAlone) {
  Host a(bus);
  const pid_t workerOfA = NextWorker(a.Connection());
  a.Create();
  pid_t workerOfB = 0;
  {
    Host b(bus);
    workerOfB = NextWorker(b.Connection());
    ASSERT_GT(workerOfB, 0);
    b.Create();
    ASSERT_NE(workerOfA, workerOfB);
    g_dbus_connection_close_sync(b.Connection(), nullptr, nullptr);
  }
  ASSERT_TRUE(RunMainLoopUntil([&] { return !ProcessRunning(workerOfB); })) << bus.Log();
  EXPECT_TRUE(ProcessRunning(workerOfA));
  EXPECT_TRUE(a.Server("ShowOriginal").Ok());
}

TEST_F(HostsApartTest, ACallWaitingOnAWorkerThatDiesIsAnsweredNoReply) {
  Host a(bus);
  const pid_t worker = NextWorker(a.Connection());
  ASSERT_GT(worker, 0);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(a.StartDownload({kHangingSymbol}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  // The worker is inside the transfer, so this call waits for it.
  const auto waiting = CallLater(a.Connection(), a.Path(), kServer, "ShowOriginal");
  RunMainLoopFor(std::chrono::milliseconds(200));
  ASSERT_FALSE(waiting->done);
  ASSERT_EQ(kill(worker, SIGKILL), 0);
  ASSERT_TRUE(RunMainLoopUntil([&] { return waiting->done; })) << bus.Log();
  EXPECT_EQ(waiting->reply.error, "org.freedesktop.DBus.Error.NoReply") << waiting->reply.message;
  site.Release();
}

// SIGTERM ends the service and every worker with it: an idle one, one
// that ends when told, and one stuck in a transfer that never answers,
// which is killed after the grace period.
TEST_F(HostsApartTest, ATerminatedRouterEndsEveryWorker) {
  Host a(bus), b(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(a.StartDownload({kHangingSymbol}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  b.Create();
  const pid_t router = RouterProcess(b.Connection());
  ASSERT_GT(router, 0);
  const std::vector<pid_t> workers = ChildrenOf(router);
  ASSERT_GE(workers.size(), 3u) << "two hosts' workers and the spare";
  ASSERT_EQ(kill(router, SIGTERM), 0);
  EXPECT_TRUE(RunMainLoopUntil(
      [&] {
        return !ProcessRunning(router) &&
               std::none_of(workers.begin(), workers.end(), ProcessRunning);
      },
      std::chrono::seconds(20)))
      << bus.Log();
  site.Release();
}

}  // namespace
}  // namespace korvane
