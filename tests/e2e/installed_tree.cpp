#include "e2e/installed_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/child_process.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane::e2e {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::PrivateBus;
using testing_support::TempDir;
using testing_support::ToolResult;

// The program of the process that holds Korvane.QuoteServer on `bus`, and
// those of its children.
struct ServerPrograms {
  std::filesystem::path server;
  std::vector<std::filesystem::path> workers;
};

ServerPrograms ProgramsOfTheQuoteServer(const PrivateBus& bus) {
  GObjectPtr<GDBusConnection> connection = bus.Connect();
  const testing_support::Reply pid = testing_support::CallBus(
      connection.get(), "GetConnectionUnixProcessID", g_variant_new("(s)", "Korvane.QuoteServer"));
  if (!pid.Ok()) {
    ADD_FAILURE() << pid.message;
    return {};
  }
  guint32 id = 0;
  g_variant_get(pid.value.get(), "(u)", &id);
  ServerPrograms programs;
  programs.server = std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe");
  for (const pid_t child : testing_support::ChildrenOf(static_cast<pid_t>(id))) {
    std::error_code gone;
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", gone);
    if (!gone) programs.workers.push_back(program);
  }
  return programs;
}

}  // namespace

void ExpectTheBusRunsTheInstalledServer(const std::string& prefix, const std::string& demoSite) {
  DemoSiteProcess site({}, kMarketClock, "basic", demoSite);
  TempDir cache;
  const std::map<std::string, std::string> environment = {{"http_proxy", site.ProxyUrl()},
                                                          {"no_proxy", ""},
                                                          {"XDG_CACHE_HOME", cache.Path()},
                                                          {"DISPLAY", ""},
                                                          {"WAYLAND_DISPLAY", ""}};
  PrivateBus bus(prefix + "/share/dbus-1/services", environment);
  std::map<std::string, std::string> client = environment;
  client["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
  const ToolResult quotes = RunProgram(
      {prefix + "/bin/korvane", "quote", "--bus", "-s", "yahoo", "-f", "csv", "T:ABC"}, client);
  ASSERT_EQ(quotes.status, 0) << quotes.errors << bus.Log();
  const auto rows = ReadCsv(quotes.output);
  ASSERT_EQ(rows.size(), 1u) << quotes.output;
  EXPECT_EQ(rows[0].at("Symbol"), "T:ABC");
  EXPECT_NEAR(std::stod(rows[0].at("Last")), DemoLast("T:ABC"), 1e-3);

  const ServerPrograms programs = ProgramsOfTheQuoteServer(bus);
  EXPECT_EQ(programs.server, std::filesystem::path(prefix + "/bin/korvane-server"));
  // The router keeps a worker started ahead of need: the tree's own, found
  // from where the server itself is. The worker of the run above may still
  // be ending beside it.
  ASSERT_FALSE(programs.workers.empty()) << "the router has no worker";
  EXPECT_THAT(programs.workers,
              Each(std::filesystem::path(prefix + "/libexec/korvane/korvane-worker")));
}

void ExpectTheCommandFindsItsWindowModule(const std::string& prefix) {
  TempDir cache;
  const ToolResult result =
      RunProgram({prefix + "/bin/korvane", "quote", "-s", "yahoo", "--show-original", "T:ABC"},
                 {{"http_proxy", "http://127.0.0.1:1"},
                  {"XDG_CACHE_HOME", cache.Path()},
                  {"DISPLAY", ":32766"},
                  {"KORVANE_GTK_MODULE", ""}});
  EXPECT_THAT(result.errors, AllOf(HasSubstr("cannot open the display (DISPLAY=:32766)"),
                                   Not(HasSubstr("cannot load the window module"))));
}

void ExpectEveryManualPageRenders(const std::string& prefix, const std::string& suffix) {
  for (const std::string page : {"korvane", "korvane-server", "korvane-demo-site"}) {
    const ToolResult rendered =
        RunProgram({"man", "-l", "-P", "cat", prefix + "/share/man/man1/" + page + ".1" + suffix},
                   {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(rendered.status, 0) << page << rendered.errors;
    EXPECT_EQ(rendered.errors, "") << page;
    EXPECT_THAT(rendered.output, AllOf(HasSubstr("NAME"), HasSubstr(page + " - "))) << page;
  }
}

}  // namespace korvane::e2e
