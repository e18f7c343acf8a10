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
#include <set>
#include <string>
#include <vector>

#include "e2e/bus_hosts.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/main_loop.h"
#include "support/private_bus.h"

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

using e2e::ExpectOwnQuotes;
using e2e::HoldingSite;
using e2e::Host;
using e2e::kCanoe;
using e2e::kHangingSymbol;
using e2e::kServer;
using e2e::kStockwatch;
using e2e::kYahoo;
using HostsApartTest = e2e::HostsFixture;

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
  const std::vector<std::unique_ptr<Host>> hosts = e2e::CreateHostsAtOnce(bus, kHosts);
  ASSERT_EQ(hosts.size(), static_cast<std::size_t>(kHosts)) << bus.Log();
  std::vector<std::vector<std::string>> asked(kHosts);
  for (int i = 0; i < kHosts; ++i) {
    ASSERT_TRUE(hosts[i]->SetWebSite(i % 3).Ok());
    asked[i] = {pool[i % pool.size()], pool[(i / 3 + 5) % pool.size()]};
  }
  std::vector<std::shared_ptr<PendingReply>> pending;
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
