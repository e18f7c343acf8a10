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

}  // namespace
}  // namespace korvane
