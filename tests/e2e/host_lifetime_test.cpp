// What the real korvane-server does with a host's places, runs and pages:
// a host that is gone costs nothing, the places are limited and given back,
// a cancel is never lost, and each host's pages are its own.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/bus_hosts.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/main_loop.h"
#include "support/private_bus.h"

namespace korvane {
namespace {

using e2e::Host;
using e2e::kCanoe;
using e2e::kServer;
using e2e::kYahoo;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using testing_support::CallLater;
using testing_support::ChildEnvironment;
using testing_support::ChildProcess;
using testing_support::ChildrenOf;
using testing_support::PendingReply;
using testing_support::ProcessRunning;
using testing_support::ReadFile;
using testing_support::Reply;
using testing_support::RunMainLoopFor;
using testing_support::RunMainLoopUntil;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using HostLifetimeTest = e2e::HostsFixture;

// AddressSanitizer slows every process several times and keeps freed memory
// in quarantine: its build checks what happens when a host goes, the plain
// build also how soon and at what cost.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kTimedAndWeighed = false;
#else
constexpr bool kTimedAndWeighed = true;
#endif

std::vector<std::string> Symbols(const char* prefix, int count) {
  std::vector<std::string> symbols;
  for (int i = 1; i <= count; ++i)
    symbols.push_back(prefix + std::to_string(i));
  return symbols;
}

TEST_F(HostLifetimeTest, ACancelRightAfterStartDownloadFetchesNothing) {
  Host a(bus);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  // Six batches of 200; the cancel follows the StartDownload at once, as a
  // host's next call would, before the run's first batch.
  const auto started = a.StartDownloadLater(Symbols("T:S", 1200));
  const auto cancelled = CallLater(a.Connection(), a.Path(), kServer, "CancelDownload");
  ASSERT_TRUE(RunMainLoopUntil([&] { return started->done && cancelled->done && a.Done(); }))
      << bus.Log();
  EXPECT_TRUE(started->reply.Ok()) << started->reply.message;
  EXPECT_TRUE(cancelled->reply.Ok()) << cancelled->reply.message;
  EXPECT_THAT(site.Paths(), IsEmpty());
  EXPECT_EQ(a.Count("DownloadAllDone"), 1u);
  EXPECT_EQ(a.Count("DownloadComplete"), 0u);
  // The cancel is spent: the next run fetches all it is given.
  ASSERT_TRUE(a.StartDownload({"T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Count("DownloadAllDone") == 2; })) << bus.Log();
  EXPECT_THAT(site.Paths(), SizeIs(1));
}

TEST_F(HostLifetimeTest, The65thHostIsRefusedAndAPlaceFreedIsTakenAgain) {
  constexpr int kLimit = 64;
  const std::vector<std::unique_ptr<Host>> hosts = e2e::CreateHostsAtOnce(bus, kLimit);
  ASSERT_EQ(hosts.size(), static_cast<std::size_t>(kLimit)) << bus.Log();
  Host late(bus);
  const Reply refused =
      testing_support::Call(late.Connection(), "/Korvane/QuoteServer", e2e::kClass, "Create");
  EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.LimitsExceeded");
  EXPECT_THAT(refused.message, HasSubstr("64 host connections"));
  g_dbus_connection_close_sync(hosts.front()->Connection(), nullptr, nullptr);
  EXPECT_TRUE(RunMainLoopUntil([&] {
    return testing_support::Call(late.Connection(), "/Korvane/QuoteServer", e2e::kClass, "Create")
        .Ok();
  })) << bus.Log();
}

// Every worker writes its pages in a directory of its own, which goes with
// it: one host's ShowOriginal never shows another host's reply.
TEST_F(HostLifetimeTest, EachHostsPagesAreItsOwn) {
  Host a(bus), b(bus);
  a.Create();
  b.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(b.SetWebSite(kCanoe).Ok());
  ASSERT_TRUE(a.StartDownload({"T:ABC"}).Ok());
  ASSERT_TRUE(b.StartDownload({"Z:AB"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return a.Done() && b.Done(); })) << bus.Log();
  ASSERT_TRUE(a.Server("ShowOriginal").Ok());
  ASSERT_TRUE(b.Server("ShowOriginal").Ok());
  const fs::path programDirectory = fs::path(cache.Path()) / "korvane";
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::directory_iterator(programDirectory)) {
    ASSERT_TRUE(entry.is_directory()) << entry.path() << " in the program directory itself";
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_all);
    pages.push_back(ReadFile((entry.path() / "QOriginal.htm").string()));
  }
  ASSERT_THAT(pages, SizeIs(2));
  EXPECT_NE(pages[0], pages[1]);
  EXPECT_THAT(pages, Contains(HasSubstr("ABC.TO")));
  EXPECT_THAT(pages, Contains(Not(HasSubstr("ABC.TO"))));
  // A host that leaves takes its worker's directory with it.
  g_dbus_connection_close_sync(b.Connection(), nullptr, nullptr);
  EXPECT_TRUE(RunMainLoopUntil([&] {
    return std::distance(fs::directory_iterator(programDirectory), fs::directory_iterator()) == 1;
  })) << bus.Log();
}

// Resident size of a process, in kB.
long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The router's log as a user sees it: no debug messages.
class QuietHostLifetimeTest : public e2e::HostsFixture {
 protected:
  QuietHostLifetimeTest() : HostsFixture({{"G_MESSAGES_DEBUG", ""}}) {}
};

// Hosts that die in the middle of long runs: their workers stop at once,
// fetch nothing more, write nothing for the events nobody can receive, and
// the router gives back what relaying their runs took.
TEST_F(QuietHostLifetimeTest, HostsKilledMidRunCostNothingASecondLater) {
  if (!kTimedAndWeighed) {
    GTEST_SKIP() << "a measure of time and memory";
  }
  constexpr int kHosts = 30;
  // 400 requests of 25 ms each: the runs are far from their end when their
  // hosts die.
  site.TakeForEachRequest(std::chrono::milliseconds(25));
  GObjectPtr<GDBusConnection> watcher = bus.Connect();
  ASSERT_TRUE(testing_support::CallBus(watcher.get(), "StartServiceByName",
                                       g_variant_new("(su)", "Korvane.QuoteServer", 0))
                  .Ok());
  const pid_t router = RouterProcess(watcher.get());
  ASSERT_TRUE(RunMainLoopUntil([&] { return ChildrenOf(router).size() == 1; })) << "no spare";
  const long idle = ResidentKilobytes(router);

  ChildEnvironment environment;
  for (const auto& [name, value] : Environment())
    environment.Set(name, value);
  environment.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  std::vector<std::unique_ptr<ChildProcess>> korvanes;
  std::vector<std::string> errors;
  for (int i = 0; i < kHosts; ++i) {
    std::vector<std::string> argv = {KORVANE_COMMAND, "quote", "--bus", "-v", "-s", "canoe"};
    for (std::string& symbol : Symbols(("T:K" + std::to_string(i) + "X").c_str(), 400))
      argv.push_back(std::move(symbol));
    errors.push_back(cache.Path() + "/korvane-" + std::to_string(i) + ".err");
    korvanes.push_back(std::make_unique<ChildProcess>(argv, environment, errors.back()));
  }
  // Every run is under way.
  ASSERT_TRUE(RunMainLoopUntil(
      [&] {
        return std::all_of(errors.begin(), errors.end(), [](const std::string& file) {
          return ReadFile(file).find("Downloading quotes: ") != std::string::npos;
        });
      },
      std::chrono::seconds(60)))
      << bus.Log();
  const std::vector<pid_t> workers = ChildrenOf(router);
  ASSERT_EQ(workers.size(), static_cast<std::size_t>(kHosts + 1)) << "each host's and the spare";
  const std::size_t logLines = LineCount(bus.Log());
  ASSERT_TRUE(std::all_of(korvanes.begin(), korvanes.end(), [](const auto& korvane) {
    return korvane->Running();
  })) << "a run ended before its host was killed";

  const Clock::time_point killed = Clock::now();
  for (const auto& korvane : korvanes)
    korvane->Kill();
  // The spare has no host to lose.
  ASSERT_TRUE(RunMainLoopUntil(
      [&] { return std::count_if(workers.begin(), workers.end(), ProcessRunning) <= 1; },
      std::chrono::seconds(20)))
      << bus.Log();
  const Clock::time_point gone = Clock::now();
  EXPECT_LE(gone - killed, std::chrono::seconds(1));

  RunMainLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(
      killed + std::chrono::seconds(1) - Clock::now()));
  const std::size_t requests = site.Paths().size();
  RunMainLoopFor(std::chrono::duration_cast<std::chrono::milliseconds>(
      gone + std::chrono::seconds(2) - Clock::now()));
  EXPECT_EQ(site.Paths().size(), requests) << "requests after the workers had gone";
  const long after = ResidentKilobytes(router);
  EXPECT_LE(after, idle + 2048) << "router RSS " << after << " kB, idle " << idle << " kB";
  const std::string log = bus.Log();
  EXPECT_LE(LineCount(log) - logLines, static_cast<std::size_t>(kHosts)) << log;
  std::cout << "[ figures  ] workers gone after "
            << std::chrono::duration<double, std::milli>(gone - killed).count()
            << " ms; router RSS idle " << idle << " kB, 2 s after " << after << " kB; "
            << LineCount(log) - logLines << " log lines; " << requests << " requests\n";
}

// A site that does not answer holds up nothing once the host has gone: the
// worker stops its request at once, and shows no box about the reply it
// did not get.
TEST_F(QuietHostLifetimeTest, AWorkerWhoseHostLeavesStopsItsRequestAtOnce) {
  Host a(bus);
  const pid_t worker = NextWorker(a.Connection());
  ASSERT_GT(worker, 0);
  a.Create();
  ASSERT_TRUE(a.SetWebSite(kYahoo).Ok());
  ASSERT_TRUE(a.StartDownload({e2e::kHangingSymbol, "T:ABC"}).Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return site.Holding() > 0; })) << bus.Log();
  const std::size_t logLines = LineCount(bus.Log());
  const Clock::time_point left = Clock::now();
  g_dbus_connection_close_sync(a.Connection(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil([&] { return !ProcessRunning(worker); })) << bus.Log();
  if (kTimedAndWeighed) {
    EXPECT_LE(Clock::now() - left, std::chrono::seconds(1));
  }
  EXPECT_GT(site.Holding(), 0) << "the site let the request go";
  EXPECT_EQ(LineCount(bus.Log()), logLines) << bus.Log();
  EXPECT_THAT(site.Paths(), SizeIs(1));
}

}  // namespace
}  // namespace korvane
