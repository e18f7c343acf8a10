// Korvane as a person uses it: korvane-demo-site stands in for the quote
// sites, korvane-server runs on a private session bus, and the korvane
// command and the gdbus tool talk to it.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "e2e/e2e_support.h"
#include "support/child_process.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::Call;
using testing_support::CallBus;
using testing_support::ChildEnvironment;
using testing_support::PrivateBus;
using testing_support::Reply;
using testing_support::RunMainLoopUntil;
using testing_support::RunTool;
using testing_support::SignalLog;
using testing_support::TempDir;
using testing_support::ToolResult;

using e2e::DemoLast;
using e2e::ReadCsv;
using e2e::RunProgram;

// The demo site, and a private bus that starts korvane-server.
class EndToEnd : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"http_proxy", site.ProxyUrl()},
            {"no_proxy", ""},
            {"XDG_CACHE_HOME", cache.Path()},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }

  std::map<std::string, std::string> ClientEnvironment() const {
    std::map<std::string, std::string> environment = Environment();
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
    return environment;
  }

  // The unique bus name of the running korvane-server.
  std::string ServerName() const {
    GObjectPtr<GDBusConnection> connection = bus.Connect();
    const Reply owner =
        CallBus(connection.get(), "GetNameOwner", g_variant_new("(s)", "Korvane.QuoteServer"));
    if (!owner.Ok()) return owner.error;
    const gchar* name = nullptr;
    g_variant_get(owner.value.get(), "(&s)", &name);
    return name;
  }

  e2e::DemoSiteProcess site;
  TempDir cache;
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, Environment()};
};

// The korvane command, running the server in its own process or using
// korvane-server over the bus.
class EndToEndTest : public EndToEnd, public ::testing::WithParamInterface<bool> {
 protected:
  ToolResult Korvane(std::vector<std::string> args) {
    args.insert(args.begin(), KORVANE_COMMAND);
    if (GetParam()) args.insert(args.begin() + 2, "--bus");
    return RunProgram(args, ClientEnvironment());
  }
};

TEST_P(EndToEndTest, EverySiteDeliversTheDemoQuotes) {
  const std::vector<std::string> symbols = {"T:ABC", "Q:ABCD", "Z:AB", "V:CDM", "I:$INDU"};
  for (const char* siteName : {"yahoo", "canoe", "stockwatch"}) {
    SCOPED_TRACE(siteName);
    std::vector<std::string> args = {"quote", "--site", siteName, "--format", "csv"};
    args.insert(args.end(), symbols.begin(), symbols.end());
    const ToolResult output = Korvane(args);
    ASSERT_EQ(output.status, 0) << output.errors << bus.Log();
    const auto rows = ReadCsv(output.output);
    ASSERT_EQ(rows.size(), symbols.size()) << output.output;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      EXPECT_EQ(rows[i].at("Symbol"), symbols[i]);
      EXPECT_NEAR(std::stod(rows[i].at("Last")), DemoLast(symbols[i]), 1e-3) << symbols[i];
    }
  }
}

TEST_P(EndToEndTest, AnUnknownSymbolIsNamedAndTheExitStatusTellsHowManyQuotesCame) {
  const ToolResult some =
      Korvane({"quote", "--site", "yahoo", "--format", "json", "T:ABC", "T:BADSYM"});
  EXPECT_EQ(some.status, 3) << some.errors;
  EXPECT_THAT(some.output, HasSubstr(R"("Symbol": "T:ABC")"));
  EXPECT_THAT(some.output, Not(HasSubstr("T:BADSYM")));
  EXPECT_EQ(some.errors, "korvane: T:BADSYM: unknown symbol\n");
  const ToolResult none = Korvane({"quote", "--site", "canoe", "-v", "T:BADSYM"});
  EXPECT_EQ(none.status, 1);
  EXPECT_THAT(none.errors, HasSubstr("No quotes downloaded."));
  EXPECT_THAT(none.errors, HasSubstr("korvane: T:BADSYM: no quote returned\n"));
  const ToolResult empty = Korvane({"quote", "--site", "stockwatch", "T:EMPTY"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(Korvane({"quote", "--site", "nowhere", "T:ABC"}).status, 2);
}

TEST_F(EndToEnd, ThePythonExampleOfTheReadmeWorks) {
  const ToolResult output =
      RunProgram({"/usr/bin/python3", KORVANE_PYTHON_EXAMPLE, "yahoo", "T:ABC", "Q:ABCD"},
                 ClientEnvironment());
  ASSERT_EQ(output.status, 0) << output.errors << bus.Log();
  EXPECT_THAT(output.output, HasSubstr("Symbol\tLast\tBid"));
  std::ostringstream abc;
  abc << "T:ABC\t" << static_cast<float>(DemoLast("T:ABC")) << "\t";
  EXPECT_THAT(output.output, HasSubstr(abc.str()));
  EXPECT_THAT(output.errors, HasSubstr("status: Idle"));
}

TEST_F(EndToEnd, ThePythonExampleChecksItsArgumentsAndExitsWithAStatus) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* saying;
  } cases[] = {
      {{}, 2, "usage: quotes_over_bus.py {stockwatch|yahoo|canoe} SYMBOL..."},
      {{"nowhere", "T:ABC"}, 2, "unknown site: nowhere"},
      {{"yahoo"}, 2, "usage: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {"/usr/bin/python3", KORVANE_PYTHON_EXAMPLE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ToolResult result = RunProgram(argv, ClientEnvironment());
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_THAT(result.errors, HasSubstr(c.saying));
    EXPECT_THAT(result.errors, Not(HasSubstr("Traceback")));
  }
  std::map<std::string, std::string> noBus = ClientEnvironment();
  noBus["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + cache.Path() + "/no-bus";
  const ToolResult unreachable =
      RunProgram({"/usr/bin/python3", KORVANE_PYTHON_EXAMPLE, "yahoo", "T:ABC"}, noBus);
  EXPECT_EQ(unreachable.status, 1);
  EXPECT_THAT(unreachable.errors, HasSubstr("quotes_over_bus.py: "));
  EXPECT_THAT(unreachable.errors, Not(HasSubstr("Traceback")));
}

// The real server, fetching from the demo site, loses its owner in the
// middle of a run: the run stops quietly and the server serves the next
// owner as before.
TEST_F(EndToEnd, AnOwnerLeavingInTheMiddleOfARunLeavesTheServerWell) {
  GObjectPtr<GDBusConnection> first = bus.Connect();
  SignalLog signals(first.get());
  const Reply created =
      Call(first.get(), "/Korvane/QuoteServer", "Korvane.QuoteServerClass", "Create");
  ASSERT_TRUE(created.Ok()) << created.message << bus.Log();
  const gchar* path = nullptr;
  g_variant_get(created.value.get(), "(&o)", &path);
  ASSERT_TRUE(
      Call(first.get(), path, "Korvane.QuoteServer", "SetWebSite", g_variant_new("(i)", 2)).Ok());
  ASSERT_TRUE(Call(first.get(), path, "Korvane.QuoteServer", "StartDownload",
                   g_variant_new("((qv))", 8, g_variant_new_string("T:ABC+T:NBK+T:CRW+T:PRX")))
                  .Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] {
    const auto summary = signals.Summary();
    return std::find(summary.begin(), summary.end(), "StatusChange Idle") != summary.end();
  })) << bus.Log();
  const std::string serverBefore = ServerName();
  g_dbus_connection_close_sync(first.get(), nullptr, nullptr);

  const ToolResult next =
      RunProgram({KORVANE_COMMAND, "quote", "--bus", "--site", "yahoo", "--format", "csv", "T:ABC"},
                 ClientEnvironment());
  EXPECT_EQ(next.status, 0) << next.errors << bus.Log();
  EXPECT_THAT(next.output, HasSubstr("T:ABC,"));
  // The same process: the server did not fall over and get started anew.
  EXPECT_EQ(ServerName(), serverBefore);
}

INSTANTIATE_TEST_SUITE_P(InProcessAndOverTheBus, EndToEndTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Bus" : "InProcess"; });

// The bus interface as any bus tool sees it. Each gdbus command is a
// connection of its own, so it owns only what it creates, and that ends as
// soon as the command does.
class GdbusTest : public ::testing::Test {
 protected:
  ToolResult Gdbus(std::vector<std::string> args) {
    args.insert(args.begin(), {"gdbus"});
    args.insert(args.begin() + 2, {"--session", "--dest", "Korvane.QuoteServer"});
    return RunProgram(args, {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}});
  }

  TempDir cache;
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, {{"XDG_CACHE_HOME", cache.Path()}, {"DISPLAY", ""}}};
};

TEST_F(GdbusTest, TheServerIsStartedAndDescribesItself) {
  const ToolResult created = Gdbus({"call", "--object-path", "/Korvane/QuoteServer", "--method",
                                    "Korvane.QuoteServerClass.Create"});
  ASSERT_EQ(created.status, 0) << created.errors << bus.Log();
  EXPECT_EQ(created.output, "(objectpath '/Korvane/QuoteServer/1',)\n");

  const ToolResult description = Gdbus({"introspect", "--object-path", "/Korvane/QuoteServer"});
  ASSERT_EQ(description.status, 0) << description.errors;
  EXPECT_THAT(description.output, HasSubstr("interface Korvane.QuoteServerClass"));
  EXPECT_THAT(description.output, HasSubstr("Create(out o server)"));
  // The next object of the process gets the next number.
  EXPECT_THAT(Gdbus({"call", "--object-path", "/Korvane/QuoteServer", "--method",
                     "Korvane.QuoteServerClass.Create"})
                  .output,
              HasSubstr("/Korvane/QuoteServer/2"));
}

TEST_F(GdbusTest, AnotherConnectionIsRefusedTheObjectsOfItsOwner) {
  GObjectPtr<GDBusConnection> owner = bus.Connect();
  const Reply created =
      Call(owner.get(), "/Korvane/QuoteServer", "Korvane.QuoteServerClass", "Create");
  ASSERT_TRUE(created.Ok()) << created.message << bus.Log();
  const gchar* path = nullptr;
  g_variant_get(created.value.get(), "(&o)", &path);

  // Not even what it is: the object answers its owner alone, on every
  // interface.
  const ToolResult description = Gdbus({"introspect", "--object-path", path});
  EXPECT_NE(description.status, 0);
  EXPECT_THAT(description.errors, HasSubstr("Korvane.Error.AccessDenied"));

  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"Korvane.QuoteServer.SetWebSite", "1"},
        std::vector<std::string>{"Korvane.QuoteServer.StartDownload", "(uint16 8, <'T:ABC'>)"},
        std::vector<std::string>{"Korvane.QuoteServer.Release"}}) {
    std::vector<std::string> args = {"call", "--object-path", path, "--method"};
    args.insert(args.end(), call.begin(), call.end());
    const ToolResult refused = Gdbus(args);
    EXPECT_NE(refused.status, 0) << call[0];
    EXPECT_THAT(refused.errors, HasSubstr("Korvane.Error.AccessDenied")) << call[0];
  }
}

}  // namespace
}  // namespace korvane
