// Korvane.Quotes1.Fetch on the real korvane-server, started by the bus:
// through busctl, gdbus call and the Python example, against the demo site.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "e2e/e2e_support.h"
#include "support/child_process.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using e2e::DemoLast;
using e2e::DemoSiteProcess;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ChildEnvironment;
using testing_support::PrivateBus;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

class QuotesBusTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"http_proxy", site.ProxyUrl()},
            {"no_proxy", ""},
            {"XDG_CACHE_HOME", scratch.Path()},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }

  ToolResult Run(const std::vector<std::string>& argv) {
    ChildEnvironment child;
    child.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    return RunTool(argv, child);
  }

  TempDir scratch;
  DemoSiteProcess site{scratch.Path() + "/site.log"};
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, Environment()};
};

TEST_F(QuotesBusTest, BusctlFetchesInOneCall) {
  const ToolResult reply = Run({"busctl", "--user", "--timeout=120", "--json=short", "call",
                                "Korvane.QuoteServer", "/Korvane/Quotes", "Korvane.Quotes1",
                                "Fetch", "asas", "1", "yahoo", "2", "T:ABC", "Q:ABCD"});
  ASSERT_EQ(reply.status, 0) << reply.errors << bus.Log();
  EXPECT_THAT(reply.output, HasSubstr(R"("Symbol":{"type":"s","data":"T:ABC"})"));
  EXPECT_THAT(reply.output, HasSubstr(R"("Symbol":{"type":"s","data":"Q:ABCD"})"));
  EXPECT_THAT(reply.output, HasSubstr(R"("Currency":{"type":"s","data":"USD"})"));
  const std::string lastKey = R"("Last":{"type":"d","data":)";
  const std::size_t last = reply.output.find(lastKey);
  ASSERT_NE(last, std::string::npos);
  EXPECT_NEAR(std::stod(reply.output.substr(last + lastKey.size())), DemoLast("T:ABC"), 1e-9);
}

TEST_F(QuotesBusTest, GdbusCallGetsFailoverAndProblems) {
  const ToolResult reply =
      Run({"gdbus", "call", "--session", "--timeout", "120", "--dest", "Korvane.QuoteServer",
           "--object-path", "/Korvane/Quotes", "--method", "Korvane.Quotes1.Fetch",
           "['yahoo', 'canoe']", "['T:ABC', 'V:LNX', 'T:BADSYM']"});
  ASSERT_EQ(reply.status, 0) << reply.errors << bus.Log();
  EXPECT_THAT(reply.output, HasSubstr("'Symbol': <'V:LNX'>, 'Site': <'canoe'>"));
  EXPECT_THAT(reply.output,
              HasSubstr("('T:BADSYM', 'yahoo: unknown symbol; canoe: no quote returned')"));
  // The one-call interface leaves no object behind and is described.
  const ToolResult description = Run({"gdbus", "introspect", "--session", "--dest",
                                      "Korvane.QuoteServer", "--object-path", "/Korvane/Quotes"});
  EXPECT_THAT(description.output, HasSubstr("Fetch(in  as sites,"));
  const ToolResult refused =
      Run({"gdbus", "call", "--session", "--dest", "Korvane.QuoteServer", "--object-path",
           "/Korvane/Quotes", "--method", "Korvane.Quotes1.Fetch", "['nowhere']", "['T:ABC']"});
  EXPECT_NE(refused.status, 0);
  EXPECT_THAT(refused.errors, HasSubstr("Korvane.Error.InvalidArgument"));
}

TEST_F(QuotesBusTest, ThePythonExampleFetches) {
  const ToolResult output =
      Run({"/usr/bin/python3", KORVANE_FETCH_EXAMPLE, "yahoo,canoe", "T:ABC", "V:LNX", "T:BADSYM"});
  EXPECT_EQ(output.status, 3) << output.errors << bus.Log();
  std::ostringstream abc;
  abc << "T:ABC\tyahoo\t" << DemoLast("T:ABC") << "\tCAD\n";
  EXPECT_THAT(output.output, HasSubstr(abc.str()));
  EXPECT_THAT(output.output, HasSubstr("V:LNX\tcanoe\t"));
  EXPECT_THAT(output.errors, HasSubstr("T:BADSYM: yahoo: unknown symbol"));
  EXPECT_EQ(Run({"/usr/bin/python3", KORVANE_FETCH_EXAMPLE, "nowhere", "T:ABC"}).status, 2);
}

}  // namespace
}  // namespace korvane
