// The korvane command across sites, in the common columns and as price
// entries, with its configuration file: against korvane-demo-site, the
// server in the command's own process or korvane-server on a private bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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
using e2e::DemoVolume;
using e2e::ReadCsv;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ChildEnvironment;
using testing_support::PrivateBus;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

class SchemaTest : public ::testing::TestWithParam<bool> {
 protected:
  std::map<std::string, std::string> Environment() const {
    return {{"http_proxy", site.ProxyUrl()},
            {"no_proxy", ""},
            {"XDG_CACHE_HOME", scratch.Path()},
            {"XDG_CONFIG_HOME", scratch.Path() + "/config"},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }

  ToolResult Korvane(std::vector<std::string> args) {
    args.insert(args.begin(), KORVANE_COMMAND);
    if (GetParam()) args.insert(args.begin() + 2, "--bus");
    ChildEnvironment child;
    for (const auto& [name, value] : Environment())
      child.Set(name, value);
    child.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    return RunTool(args, child);
  }

  void WriteConfig(const std::string& text) {
    g_mkdir_with_parents((scratch.Path() + "/config/korvane").c_str(), 0700);
    std::ofstream(scratch.Path() + "/config/korvane/korvane.conf") << text;
  }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = scratch.Path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  TempDir scratch;
  DemoSiteProcess site{scratch.Path() + "/site.log"};
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR, Environment()};
};

TEST_P(SchemaTest, FailoverFillsWhatTheFirstSiteLacksAndNeverAsksAgainForAQuotedSymbol) {
  const ToolResult run = Korvane(
      {"quote", "--site", "yahoo,canoe,stockwatch", "--format", "csv", "T:ABC", "V:LNX", "Z:AB"});
  ASSERT_EQ(run.status, 0) << run.errors << bus.Log();
  const auto rows = ReadCsv(run.output);
  ASSERT_EQ(rows.size(), 3u) << run.output;
  EXPECT_EQ(rows[0].at("Symbol"), "T:ABC");
  EXPECT_EQ(rows[0].at("Site"), "yahoo");
  EXPECT_EQ(rows[1].at("Symbol"), "V:LNX");
  EXPECT_EQ(rows[1].at("Site"), "canoe");
  EXPECT_NEAR(std::stod(rows[1].at("Last")), DemoLast("V:LNX"), 1e-9);
  EXPECT_EQ(rows[2].at("Site"), "yahoo");
  // Canoe was asked for V:LNX alone; Stockwatch not at all.
  const std::string log = site.Log();
  EXPECT_THAT(log, HasSubstr("symbols=LNX.V"));
  EXPECT_THAT(log, Not(HasSubstr("symbols=ABC-T")));
  EXPECT_THAT(log, Not(HasSubstr("symbols=AB-N")));
  EXPECT_THAT(log, Not(HasSubstr("quote.dbm")));
}

TEST_P(SchemaTest, ASymbolNoSiteKnowsIsReportedWithEverySitesReason) {
  const ToolResult some = Korvane({"quote", "--site", "yahoo,stockwatch", "T:ABC", "T:BADSYM"});
  EXPECT_EQ(some.status, 3) << some.errors;
  EXPECT_THAT(some.errors, HasSubstr("korvane: T:BADSYM: yahoo: unknown symbol; "
                                     "stockwatch: no quote returned"));
  const ToolResult none = Korvane({"quote", "--site", "canoe,yahoo", "T:BADSYM"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.output.find("T:BADSYM"), std::string::npos) << none.output;
}

TEST_P(SchemaTest, ASiteThatFailsLeavesItsSymbolsToTheNext) {
  // T:HANGUP makes Yahoo close the connection on its whole batch, T:ABC's
  // too; Canoe asks for one symbol at a time.
  const ToolResult run =
      Korvane({"quote", "--site", "yahoo,canoe", "--format", "csv", "T:ABC", "T:HANGUP"});
  EXPECT_EQ(run.status, 3) << run.errors;
  const auto rows = ReadCsv(run.output);
  ASSERT_EQ(rows.size(), 1u) << run.output;
  EXPECT_EQ(rows[0].at("Site"), "canoe");
  EXPECT_THAT(run.errors, HasSubstr("korvane: T:HANGUP: yahoo: no quote returned; canoe: no quote "
                                    "returned"));
}

// One row per site, checked against the demo's own figures: whatever the
// site wrote, the columns, units and kinds are the same.
TEST_P(SchemaTest, EachSitesRowsComeInTheCommonColumns) {
  for (const char* siteName : {"yahoo", "canoe", "stockwatch"}) {
    SCOPED_TRACE(siteName);
    const ToolResult run =
        Korvane({"quote", "--site", siteName, "--normalize", "--format", "csv", "T:ABC", "Z:AB"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_THAT(run.output, testing::StartsWith("Symbol,Site,Last,Change,ChangePercent,Bid,Ask,"
                                                "Open,DayHi,DayLo,YearHi,YearLo,Volume,LastTraded,"
                                                "Currency"));
    const auto rows = ReadCsv(run.output);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("Site"), siteName);
    EXPECT_EQ(std::stod(rows[0].at("Last")), DemoLast("T:ABC"));
    EXPECT_EQ(rows[0].at("Volume"), std::to_string(DemoVolume("T:ABC")));
    EXPECT_EQ(rows[0].at("Currency"), "CAD");
    // Z:AB trades in sixteenths: Yahoo writes its bid as a fraction.
    EXPECT_EQ(std::stod(rows[1].at("Last")), DemoLast("Z:AB"));
    EXPECT_NO_THROW((void)std::stod(rows[1].at("Bid"))) << rows[1].at("Bid");
    EXPECT_EQ(rows[1].at("Currency"), "USD");
    EXPECT_EQ(rows[1].at("Volume"), std::to_string(DemoVolume("Z:AB")));
  }
}

TEST_P(SchemaTest, LedgerEntriesLoadInLedgerAndHledger) {
  const ToolResult run =
      Korvane({"quote", "--site", "yahoo,canoe", "--format", "ledger", "--commodity",
               "T:ABC.PR.A=ABCPA", "T:ABC", "T:ABC.PR.A", "V:LNX", "Z:AB", "I:$INDU"});
  EXPECT_EQ(run.status, 3) << run.errors;
  EXPECT_THAT(run.errors, HasSubstr("korvane: I:$INDU: no currency known (give --currency)"));
  const std::string prices = Write("prices.ledger", run.output);
  std::istringstream lines(run.output);
  std::vector<std::string> commodities;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string p, date, time, commodity;
    words >> p >> date >> time >> commodity;
    EXPECT_EQ(p, "P") << line;
    commodities.push_back(commodity);
  }
  EXPECT_THAT(commodities, ElementsAre("ABC", "ABCPA", "LNX", "AB"));
  const ToolResult hledger = RunTool({"hledger", "-f", prices, "prices"}, ChildEnvironment());
  ASSERT_EQ(hledger.status, 0) << hledger.errors;
  std::ostringstream abc;
  abc << "ABC " << DemoLast("T:ABC") << " CAD";
  EXPECT_THAT(hledger.output, HasSubstr(abc.str()));
  const ToolResult ledger = RunTool({"ledger", "-f", prices, "pricedb"}, ChildEnvironment());
  EXPECT_EQ(ledger.status, 0) << ledger.errors;
  EXPECT_EQ(ledger.errors, "");
}

TEST_P(SchemaTest, BeancountEntriesPassBeanCheck) {
  const ToolResult run =
      Korvane({"quote", "--site", "stockwatch", "--format", "beancount", "--currency",
               "I:$INDU=USD", "T:ABC", "T:XYZ.UN", "Z:AB", "I:$INDU"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_THAT(run.output, HasSubstr(" price XYZ.UN "));
  EXPECT_THAT(run.output, HasSubstr(" price INDU "));
  const std::string prices = Write("prices.beancount", run.output);
  const ToolResult checked = RunTool({"bean-check", prices}, ChildEnvironment());
  EXPECT_EQ(checked.status, 0) << checked.errors << run.output;
  const ToolResult bad = Korvane(
      {"quote", "--site", "yahoo", "--format", "beancount", "--commodity", "T:ABC=abc", "T:ABC"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_THAT(bad.errors, HasSubstr("not a valid beancount commodity: abc"));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two runs on one day append each price once; the accounting tools load
// the file.
TEST_P(SchemaTest, AppendingTwiceOnOneDayKeepsEachPriceOnceAndTheToolsAcceptTheFile) {
  for (const std::string format : {"ledger", "beancount"}) {
    SCOPED_TRACE(format);
    const std::string file = scratch.Path() + "/prices." + format;
    const std::vector<std::string> args = {
        "quote", "--site",     "yahoo,canoe", "--format", format,       "--append",    file,
        "T:ABC", "T:ABC.PR.A", "V:LNX",       "Z:AB",     "--currency", "I:$INDU=USD", "I:$INDU"};
    const ToolResult first = Korvane(args);
    EXPECT_EQ(first.status, 0) << first.errors;
    EXPECT_EQ(first.output, "");
    EXPECT_EQ(first.errors, "korvane: 5 prices added to " + file + "\n");
    const std::string once = ReadFile(file);
    const ToolResult second = Korvane(args);
    EXPECT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors, "korvane: 0 prices added to " + file + ", 5 already there\n");
    EXPECT_EQ(ReadFile(file), once);
    EXPECT_EQ(std::count(once.begin(), once.end(), '\n'), 5) << once;
    if (format == "ledger") {
      const ToolResult ledger = RunTool({"ledger", "-f", file, "pricedb"}, ChildEnvironment());
      EXPECT_EQ(ledger.status, 0) << ledger.errors;
      EXPECT_EQ(ledger.errors, "");
      const ToolResult hledger = RunTool({"hledger", "-f", file, "check"}, ChildEnvironment());
      EXPECT_EQ(hledger.status, 0) << hledger.errors << once;
    } else {
      const ToolResult checked = RunTool({"bean-check", file}, ChildEnvironment());
      EXPECT_EQ(checked.status, 0) << checked.errors << once;
    }
  }
}

// A file that cannot take the entries whole (here it may not grow past 512
// bytes) is left as it was, and the run says why and fails.
TEST_P(SchemaTest, AnAppendThatFailsLeavesTheFileAsItWas) {
  const std::string file = scratch.Path() + "/prices.ledger";
  const std::string before = "; " + std::string(480, '-') + "\nP 2026-12-15 ABC 14 CAD\n";
  std::ofstream(file) << before;
  std::vector<std::string> args = {
      "/bin/sh",       "-c",    "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"",
      KORVANE_COMMAND, "quote", "--site",
      "yahoo",         "-f",    "ledger",
      "--append",      file,    "T:ABC",
      "Z:AB",          "Q:ABCD"};
  if (GetParam()) args.insert(args.begin() + 5, "--bus");
  ChildEnvironment child;
  for (const auto& [name, value] : Environment())
    child.Set(name, value);
  child.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
  const ToolResult run = RunTool(args, child);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, "korvane: cannot append to " + file + ": File too large\n");
  EXPECT_EQ(ReadFile(file), before);
}

TEST_P(SchemaTest, TheConfigurationFileGivesDefaultsAndNamedListsAndTheCommandLineWins) {
  WriteConfig(
      "[quote]\n"
      "sites = yahoo,canoe\n"
      "format = csv\n"
      "\n"
      "[lists]\n"
      "portfolio = T:ABC V:LNX\n");
  const ToolResult run = Korvane({"quote", "@portfolio", "Z:AB"});
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto rows = ReadCsv(run.output);
  ASSERT_EQ(rows.size(), 3u) << run.output;
  EXPECT_EQ(rows[0].at("Symbol"), "T:ABC");
  EXPECT_EQ(rows[1].at("Symbol"), "V:LNX");
  EXPECT_EQ(rows[1].at("Site"), "canoe");
  EXPECT_EQ(rows[2].at("Symbol"), "Z:AB");
  const ToolResult ledger =
      Korvane({"quote", "--format", "ledger", "--site", "canoe", "@portfolio"});
  ASSERT_EQ(ledger.status, 0) << ledger.errors;
  EXPECT_THAT(ledger.output, testing::StartsWith("P "));
  const ToolResult unknown = Korvane({"quote", "@nothing"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_THAT(unknown.errors, HasSubstr("no symbol list nothing"));
  WriteConfig("[quote]\nsites = nowhere\n");
  const ToolResult broken = Korvane({"quote", "T:ABC"});
  EXPECT_EQ(broken.status, 2);
  EXPECT_THAT(broken.errors, HasSubstr("korvane.conf: unknown site: nowhere"));
}

INSTANTIATE_TEST_SUITE_P(InProcessAndOverTheBus, SchemaTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OverTheBus" : "InProcess";
                         });

}  // namespace
}  // namespace korvane
