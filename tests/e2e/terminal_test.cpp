// korvane in a terminal and in a script: what it says when something goes
// wrong, its exit statuses, its output formats, and Ctrl-C, against the
// demo quote site.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <glib.h>

#include "cli/text_width.h"
#include "e2e/e2e_support.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::PrivateBus;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr std::chrono::seconds kDeadline{60};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The demo site, and a private bus that starts korvane-server.
class KorvaneTest : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Environment(const std::string& proxy) const {
    return {{"http_proxy", proxy},
            {"no_proxy", ""},
            {"XDG_CACHE_HOME", cache.Path()},
            {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""},
            {"DBUS_SESSION_BUS_ADDRESS", bus.Address()}};
  }
  std::map<std::string, std::string> Environment() const { return Environment(site.ProxyUrl()); }

  ToolResult Korvane(std::vector<std::string> args, bool overTheBus = false) {
    args.insert(args.begin(), KORVANE_COMMAND);
    if (overTheBus) args.insert(args.begin() + 2, "--bus");
    return e2e::RunProgram(args, Environment());
  }

  e2e::DemoSiteProcess site;
  TempDir cache;
  PrivateBus bus{KORVANE_SERVER_SERVICE_DIR,
                 {{"http_proxy", site.ProxyUrl()},
                  {"no_proxy", ""},
                  {"XDG_CACHE_HOME", cache.Path()},
                  {"DISPLAY", ""},
                  {"WAYLAND_DISPLAY", ""}}};
};

struct MessageCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::vector<std::string> saying;   // each a part of a line of standard error
  std::vector<std::string> leaving;  // symbols absent from the output
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

class MessageTest : public KorvaneTest,
                    public ::testing::WithParamInterface<std::tuple<MessageCase, bool>> {};

// Every line of standard error is one message of korvane's own; the server's
// message boxes among them, whatever runs the server.
TEST_P(MessageTest, SaysWhatWentWrongOnOneLineAndExitsWithAnHonestStatus) {
  const auto& [c, overTheBus] = GetParam();
  const ToolResult result = Korvane(c.args, overTheBus);
  EXPECT_EQ(result.status, c.status) << result.errors << bus.Log();
  for (const std::string& text : c.saying)
    EXPECT_THAT(result.errors, HasSubstr(text));
  for (const std::string& line : Lines(result.errors)) {
    if (line != "Try 'korvane --help'.") {
      EXPECT_EQ(line.rfind("korvane: ", 0), 0u) << line;
    }
  }
  if (c.saying.empty()) {
    EXPECT_EQ(result.errors, "");
  }
  for (const std::string& symbol : c.leaving)
    EXPECT_THAT(result.output, Not(HasSubstr(symbol)));
}

const MessageCase kMessageCases[] = {
    {"EveryQuoteCame", {"quote", "-s", "yahoo", "-f", "csv", "T:ABC", "Q:ABCD"}, 0, {}, {}},
    {"UnknownChangedAndDeclinedSymbols",
     {"quote", "--site=yahoo", "-f", "csv", "T:ABC", "T:BADSYM", "T:OLDCO", "ABC"},
     3,
     {"korvane: T:BADSYM: unknown symbol\n", "korvane: T:OLDCO: changed to T:NWC\n",
      "korvane: ABC: declined by the site's symbol rules\n"},
     {"T:BADSYM", "T:OLDCO", "Unknown Symbol", "New: "}},
    {"OnlySymbolsTheSiteDeclines",
     {"quote", "-s", "yahoo", "-f", "csv", "ABC", "XYZ"},
     1,
     {"korvane: ABC: declined by the site's symbol rules\n",
      "korvane: XYZ: declined by the site's symbol rules\n"},
     {}},
    {"SymbolsASiteLeavesOut",
     {"quote", "-s", "stockwatch", "-f", "json", "T:ABC", "T:BADSYM"},
     3,
     {"korvane: T:BADSYM: no quote returned\n"},
     {"T:BADSYM"}},
    {"AnEmptyReply",
     {"quote", "-s", "canoe", "T:EMPTY"},
     1,
     {"korvane: warning: Quote server doesn't return any quotes!\n",
      "korvane: T:EMPTY: no quote returned\n"},
     {}},
    {"AConnectionClosedWithoutAReply",
     {"quote", "-s", "canoe", "-f", "csv", "T:ABC", "T:HANGUP"},
     3,
     {"korvane: request failed: Error:", "korvane: T:HANGUP: no quote returned\n"},
     {"T:HANGUP"}},
    {"APageThatIsNeverReady",
     {"quote", "-s", "stockwatch", "T:STUCK"},
     1,
     {"korvane: warning: ", "No quotes downloaded for symbols: T:STUCK",
      "korvane: T:STUCK: no quote returned\n"},
     {}},
    {"TheUnavailabilityNotice",
     {"quote", "-s", "stockwatch", "T:DOWN"},
     1,
     {"No quotes downloaded for symbols: T:DOWN", "korvane: T:DOWN: no quote returned\n"},
     {}},
    {"TheProxyPage",
     {"quote", "-s", "yahoo", "T:PROXY"},
     1,
     {"korvane: warning: Proxy Client Configuration Problem\n"},
     {}},
    {"QuietSaysNothing", {"quote", "-q", "-s", "yahoo", "T:ABC", "T:BADSYM"}, 3, {}, {}},
    {"AnUnknownSite",
     {"quote", "-s", "nowhere", "T:ABC"},
     2,
     {"korvane: unknown site: nowhere (stockwatch, yahoo or canoe)\n"},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MessageTest,
                         ::testing::Combine(::testing::ValuesIn(kMessageCases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "OverTheBus" : "InProcess");
                         });

TEST_F(KorvaneTest, AnUnreachableProxyIsNamedWithTheTransfersReason) {
  std::map<std::string, std::string> environment = Environment("http://127.0.0.1:1");
  const ToolResult result =
      e2e::RunProgram({KORVANE_COMMAND, "quote", "-s", "yahoo", "T:ABC"}, environment);
  EXPECT_EQ(result.status, 1);
  EXPECT_THAT(result.errors,
              AllOf(HasSubstr("korvane: request failed: Error:7 - "),
                    HasSubstr("Couldn't connect to server\n"),
                    HasSubstr("korvane: T:ABC: yahoo: could not connect (Couldn't connect to "
                              "server)\n")));
}

// A site that takes each request and never answers: the first request
// times out, and the run asks that site no more, whose symbols go to the
// next site of the list, or are reported with the cause.
TEST_F(KorvaneTest, ADeadSiteCostsOneTimeOutPerRun) {
  e2e::AlteredDemoSite altered;
  altered.Hold("/fq/canoe/");
  const std::map<std::string, std::string> environment = Environment(altered.ProxyUrl());
  // Three symbols, three Canoe requests.
  const ToolResult alone = e2e::RunProgram(
      {KORVANE_COMMAND, "-s", "canoe", "--timeout", "2", "T:ABC", "Q:ABCD", "Z:AB"}, environment);
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(altered.HeldCount(), 1);
  for (const char* symbol : {"T:ABC", "Q:ABCD", "Z:AB"}) {
    EXPECT_THAT(alone.errors,
                HasSubstr("korvane: " + std::string(symbol) + ": canoe: timed out after 2 s\n"));
  }
  const ToolResult failedOver =
      e2e::RunProgram({KORVANE_COMMAND, "-s", "canoe,yahoo", "--timeout", "2", "-f", "csv",
                       "--fields", "Symbol,Site", "T:ABC", "Q:ABCD", "Z:AB"},
                      environment);
  EXPECT_EQ(failedOver.status, 0) << failedOver.errors;
  EXPECT_EQ(failedOver.output, "Symbol,Site\r\nT:ABC,yahoo\r\nQ:ABCD,yahoo\r\nZ:AB,yahoo\r\n");
  EXPECT_EQ(altered.HeldCount(), 2);
}

TEST_F(KorvaneTest, FileErrorsGiveTheSystemsReason) {
  const ToolResult missing = Korvane({"quote", "-s", "yahoo", "--file", "/nonexistent"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.errors, "korvane: cannot read /nonexistent: No such file or directory\n");
  const ToolResult directory = Korvane({"quote", "-s", "yahoo", "--file=" + cache.Path()});
  EXPECT_EQ(directory.status, 2);
  EXPECT_EQ(directory.errors, "korvane: cannot read " + cache.Path() + ": Is a directory\n");
}

TEST_F(KorvaneTest, VersionAndHelpAnswerAndExit) {
  const ToolResult version = Korvane({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.output, HasSubstr("korvane (Korvane) "));
  const ToolResult help = Korvane({"quote", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.output, AllOf(HasSubstr("Usage: korvane"), HasSubstr("Exit status:"),
                                 HasSubstr("130  interrupted by Ctrl-C")));
}

// A page file that cannot be written is a warning of the library beneath:
// it reads as the command's other warnings, and --quiet silences it.
TEST_F(KorvaneTest, LibraryWarningsAreTheCommandsLinesAndQuietSilencesThem) {
  const std::string blocked = cache.Path() + "/not-a-directory";
  ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "x", -1, nullptr));
  std::map<std::string, std::string> environment = Environment();
  environment["XDG_CACHE_HOME"] = blocked + "/cache";
  for (const bool quiet : {false, true}) {
    std::vector<std::string> args = {KORVANE_COMMAND, "quote", "-s", "yahoo", "--show-original"};
    if (quiet) args.push_back("-q");
    args.push_back("T:ABC");
    const ToolResult result = e2e::RunProgram(args, environment);
    SCOPED_TRACE(quiet ? "quiet" : "not quiet");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_THAT(result.errors, Not(HasSubstr("WARNING")));
    if (quiet) {
      EXPECT_THAT(result.errors, Not(HasSubstr("not written")));
    } else {
      EXPECT_THAT(result.errors, HasSubstr("korvane: warning: " + blocked +
                                           "/cache/korvane/QOriginal.htm not written: "));
    }
  }
}

// Output that does not reach its file is said, and the run fails: a full
// disk or a closed descriptor would otherwise lose the entries of a
// `korvane ... >> prices.ledger` without a word. A reader that stops
// reading ends the run quietly, as it ends any program in a pipe.
TEST_F(KorvaneTest, AFailedWriteOfStandardOutputIsSaidAndFailsTheRun) {
  struct Case {
    const char* redirect;
    std::string reason;
  };
  const std::vector<std::vector<std::string>> runs = {
      {"quote", "-s", "yahoo", "T:ABC"},
      {"quote", "-s", "yahoo,canoe", "-f", "ledger", "T:ABC", "Z:AB"},
      {"--help"},
  };
  for (const Case& c :
       {Case{">/dev/full", "No space left on device"}, Case{">&-", "Bad file descriptor"}}) {
    for (const std::vector<std::string>& run : runs) {
      std::vector<std::string> args = {
          "/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirect, KORVANE_COMMAND};
      args.insert(args.end(), run.begin(), run.end());
      const ToolResult result = e2e::RunProgram(args, Environment());
      SCOPED_TRACE(std::string(c.redirect) + " " + run.back());
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errors, "korvane: cannot write output: " + c.reason + "\n");
    }
  }
  for (const bool overTheBus : {false, true}) {
    const ToolResult piped = e2e::RunProgram(
        {"/bin/bash", "-c", "\"$0\" \"$@\" | (exec <&-); echo \"${PIPESTATUS[0]}\"",
         KORVANE_COMMAND, "quote", "-s", "canoe", overTheBus ? "--bus" : "-q", "T:ABC", "Q:ABCD"},
        Environment());
    EXPECT_EQ(piped.output, "141\n") << overTheBus;
    EXPECT_EQ(piped.errors, "") << overTheBus;
  }
}

struct ForgivingCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string output;               // all of standard output, or how it starts (no line end)
  std::vector<std::string> saying;  // each a part of standard error
  std::vector<std::string> never;   // on neither
};

void PrintTo(const ForgivingCase& c, std::ostream* out) {
  *out << c.name;
}

class ForgivingTest : public KorvaneTest, public ::testing::WithParamInterface<ForgivingCase> {};

// What a new user types first works, and a slip is told in the words of
// what was expected.
TEST_P(ForgivingTest, TakesWhatAUserMeansAndSaysWhatItExpected) {
  const ForgivingCase& c = GetParam();
  const ToolResult result = Korvane(c.args);
  EXPECT_EQ(result.status, c.status) << result.errors;
  if (c.output.ends_with('\n')) {
    EXPECT_EQ(result.output, c.output);
  } else {
    EXPECT_EQ(result.output.substr(0, c.output.size()), c.output);
  }
  for (const std::string& text : c.saying)
    EXPECT_THAT(result.errors, HasSubstr(text));
  for (const std::string& text : c.never)
    EXPECT_THAT(result.output + result.errors, Not(HasSubstr(text)));
}

const ForgivingCase kForgivingCases[] = {
    {"TheCommandWordGoesWithoutSaying",
     {"-s", "yahoo", "-f", "csv", "--fields", "Symbol", "T:ABC"},
     0,
     "Symbol\r\nT:ABC\r\n",
     {},
     {}},
    {"HelpIsAWordToo", {"help"}, 0, "Usage: korvane", {}, {"Try 'korvane --help'"}},
    {"ARepeatedSymbolIsPrintedOnce",
     {"quote", "-s", "yahoo", "-f", "csv", "--fields", "Symbol", "T:ABC", "Q:ABCD", "T:ABC",
      "T:ABC+Q:ABCD"},
     0,
     "Symbol\r\nT:ABC\r\nQ:ABCD\r\n",
     {},
     {}},
    {"ACommonColumnAsksForTheCommonColumns",
     {"-s", "canoe", "-f", "csv", "--fields", "Symbol,Site,Currency", "T:ABC"},
     0,
     "Symbol,Site,Currency\r\nT:ABC,canoe,CAD\r\n",
     {},
     {"warning"}},
    {"ACurrencyForgotten",
     {"-s", "yahoo", "-f", "ledger", "--currency", "T:ABC"},
     2,
     "",
     {"korvane: --currency expects CUR or SYMBOL=CUR, not 'T:ABC'\nTry 'korvane --help'.\n"},
     {"no symbols given"}},
    {"ACommodityWithoutItsSymbol",
     {"-s", "yahoo", "-f", "ledger", "--commodity", "ABC", "T:ABC"},
     2,
     "",
     {"korvane: --commodity expects SYMBOL=NAME, not 'ABC'\n"},
     {}},
    {"QuietAndVerbose",
     {"-s", "yahoo", "-q", "-v", "T:ABC"},
     2,
     "",
     {"korvane: --quiet and --verbose go against each other\n"},
     {}},
    {"VerboseSaysTheStatusTextsButNotTheTransfersStates",
     {"-s", "yahoo", "-v", "-f", "csv", "T:ABC"},
     0,
     "",
     {"Downloading quotes: ABC.TO\n", "Processing quotes: ABC.TO\n", "Idle\n"},
     {"Retrieving complete", "12: "}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForgivingTest, ::testing::ValuesIn(kForgivingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KorvaneTest, KorvaneAloneAtATerminalShowsTheHelp) {
  e2e::TerminalProcess korvane({KORVANE_COMMAND}, Environment());
  EXPECT_EQ(korvane.Finish(kDeadline), 0) << korvane.Screen();
  EXPECT_THAT(korvane.Screen(), HasSubstr("Usage: korvane"));
}

// "#" starts a comment in a symbol file and in a list; a group or key of
// the configuration file that korvane does not know is a warning naming it.
TEST_F(KorvaneTest, CommentsInSymbolFilesAndListsAndUnknownConfigurationNames) {
  const std::string file = cache.Path() + "/symbols.txt";
  std::ofstream(file) << "# what I hold\nT:ABC  # Toronto\n#Q:OLD\nZ:AB\n";
  g_mkdir_with_parents((cache.Path() + "/config/korvane").c_str(), 0700);
  const std::string config = cache.Path() + "/config/korvane/korvane.conf";
  std::ofstream(config) << "[quote]\nsite = canoe\nformat = csv\n[list]\nx = T:ABC\n"
                           "[lists]\nus = Q:ABCD # NASDAQ\n";
  std::map<std::string, std::string> environment = Environment();
  environment["XDG_CONFIG_HOME"] = cache.Path() + "/config";
  const ToolResult run = e2e::RunProgram(
      {KORVANE_COMMAND, "-s", "yahoo", "--fields", "Symbol", "--file", file, "@us"}, environment);
  EXPECT_EQ(run.status, 0) << run.errors;
  // The command line's symbols come first, then the file's.
  EXPECT_EQ(run.output, "Symbol\r\nQ:ABCD\r\nT:ABC\r\nZ:AB\r\n");
  EXPECT_EQ(run.errors, "korvane: warning: " + config +
                            ": unknown key site in [quote] is left out\n" +
                            "korvane: warning: " + config + ": unknown group [list] is left out\n");
}

// Symbols, file names, commodities and list names in UTF-8 work at a
// terminal in a UTF-8 locale and in the C locale alike; bytes that are no
// text are refused, naming the argument.
TEST_F(KorvaneTest, Utf8ArgumentsWorkUnderCUtf8AndC) {
  const std::string file = cache.Path() + "/é.txt";
  std::ofstream(file) << "Z:AB # New York\n";
  g_mkdir_with_parents((cache.Path() + "/config/korvane").c_str(), 0700);
  std::ofstream(cache.Path() + "/config/korvane/korvane.conf")
      << "[lists]\nportefeuille_é = T:ABC\n";
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    std::map<std::string, std::string> environment = Environment();
    environment["XDG_CONFIG_HOME"] = cache.Path() + "/config";
    environment["LC_ALL"] = locale;
    e2e::TerminalProcess korvane({KORVANE_COMMAND, "-s", "yahoo", "-f", "ledger", "--commodity",
                                  "T:ABC=Café", "--file", file, "T:ÉCO", "@portefeuille_é"},
                                 environment);
    EXPECT_EQ(korvane.Finish(kDeadline), 3) << korvane.Screen();
    EXPECT_THAT(korvane.Screen(), HasSubstr(" \"Café\" "));
    EXPECT_THAT(korvane.Screen(), HasSubstr(" AB "));
    EXPECT_THAT(korvane.Screen(), HasSubstr("korvane: T:ÉCO: unknown symbol\r\n"));
    e2e::TerminalProcess refused({KORVANE_COMMAND, "-s", "yahoo",
                                  "T:\xC9"
                                  "CO"},
                                 environment);
    EXPECT_EQ(refused.Finish(kDeadline), 2) << refused.Screen();
    EXPECT_THAT(refused.Screen(), HasSubstr("korvane: not UTF-8 text: 'T:\\xC9CO'\r\n"));
  }
}

// The server programs are started by the bus and by the router, never by
// hand with arguments: they answer --help and --version and start nothing
// when given anything else.
TEST(ServerPrograms, AnswerHelpAndVersionAndRefuseArguments) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string output;  // on standard output
    std::string errors;  // on standard error
  };
  for (const char* program : {KORVANE_SERVER, KORVANE_WORKER}) {
    const std::string name = std::filesystem::path(program).filename();
    for (const Case& c : std::vector<Case>{
             {{"--version"}, 0, name + " ", ""},
             {{"--help"}, 0, "--version", ""},
             {{"--no-such-option"}, 2, "", name + ": "},
             {{"extra"}, 2, "", name + ": takes no arguments: extra"},
         }) {
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), program);
      const ToolResult result = e2e::RunProgram(args, {{"DBUS_SESSION_BUS_ADDRESS", ""}});
      SCOPED_TRACE(name + " " + c.args[0]);
      EXPECT_EQ(result.status, c.status) << result.errors;
      EXPECT_THAT(result.output, HasSubstr(c.output));
      EXPECT_THAT(result.errors, HasSubstr(c.errors));
    }
  }
}

// Eleven Stockwatch symbols come in two tables of different layouts (ten
// quotes, then one with the company's figures); the output has one schema.
TEST_F(KorvaneTest, CsvAndJsonHaveOneFieldListPerRun) {
  const std::vector<std::string> symbols = {"T:ABC", "T:NBK", "T:CRW",  "T:PRX",  "T:HVS", "T:TMB",
                                            "T:NWC", "T:BRL", "Q:ABCD", "Q:QFNT", "Q:BRGT"};
  std::vector<std::string> args = {"quote", "-s", "stockwatch", "-f", "csv"};
  args.insert(args.end(), symbols.begin(), symbols.end());
  const ToolResult csv = Korvane(args);
  ASSERT_EQ(csv.status, 0) << csv.errors;
  const std::vector<std::string> lines = Lines(csv.output);
  ASSERT_EQ(lines.size(), symbols.size() + 1);
  EXPECT_EQ(lines[0].rfind("Symbol,BidSize,Bid,Ask,AskSize,Last,", 0), 0u) << lines[0];
  EXPECT_THAT(lines[0], HasSubstr(",Name,"));  // from the second table
  EXPECT_THAT(lines[0], Not(HasSubstr(",,")));
  EXPECT_NE(lines[0].back(), ',');
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind(symbols[i - 1] + ",", 0), 0u) << lines[i];

  args[4] = "json";
  const ToolResult json = Korvane(args);
  ASSERT_EQ(json.status, 0) << json.errors;
  const std::string file = cache.Path() + "/quotes.json";
  std::ofstream(file) << json.output;
  const ToolResult read =
      e2e::RunProgram({"/usr/bin/python3", "-c",
                       "import json, sys\n"
                       "d = json.load(open(sys.argv[1]))\n"
                       "assert sorted(d) == ['fields', 'rows'], d.keys()\n"
                       "assert all(d['fields']) and len(set(d['fields'])) == len(d['fields'])\n"
                       "assert all(set(r) <= set(d['fields']) for r in d['rows'])\n"
                       "print(len(d['rows']), d['fields'][0])\n",
                       file},
                      {});
  EXPECT_EQ(read.status, 0) << read.errors;
  EXPECT_EQ(read.output, "11 Symbol\n");
}

TEST_F(KorvaneTest, FieldsChoosesTheColumnsOfEveryFormat) {
  const std::vector<std::string> args = {"quote", "-s",    "yahoo", "--fields=Symbol,last,Change",
                                         "T:ABC", "Q:ABCD"};
  const std::map<std::string, std::string> heading = {
      {"table", "Symbol  Last   Change"},
      {"csv", "Symbol,Last,Change\r"},
      {"json", R"({"fields": ["Symbol", "Last", "Change"],)"}};
  for (const auto& [format, first] : heading) {
    std::vector<std::string> withFormat = args;
    withFormat.insert(withFormat.begin() + 1, "--format=" + format);
    const ToolResult result = Korvane(withFormat);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.output.substr(0, result.output.find('\n')), first) << format;
  }
  const ToolResult csv =
      Korvane({"quote", "-s", "yahoo", "-f", "csv", "--fields", "Last,Symbol", "T:ABC"});
  std::ostringstream row;
  row << static_cast<float>(e2e::DemoLast("T:ABC")) << ",T:ABC\r\n";
  EXPECT_EQ(csv.output, "Last,Symbol\r\n" + row.str());
}

// At a terminal: a progress line while batches are fetched, gone when the
// table is printed.
TEST_F(KorvaneTest, AtATerminalTheProgressLineIsClearedBeforeTheTable) {
  e2e::TerminalProcess korvane({KORVANE_COMMAND, "quote", "-s", "canoe", "T:ABC", "Q:ABCD"},
                               Environment());
  EXPECT_EQ(korvane.Finish(kDeadline), 0) << korvane.Screen();
  const std::string& screen = korvane.Screen();
  const std::size_t progress = screen.find("Fetching batch 2 of 2: ABCD-O");
  ASSERT_NE(progress, std::string::npos) << screen;
  const std::size_t cleared = screen.find("\r\033[K", progress);
  const std::size_t table = screen.find("Symbol ");
  ASSERT_NE(cleared, std::string::npos);
  EXPECT_LT(cleared, table);
  EXPECT_THAT(screen.substr(table), HasSubstr("\r\nQ:ABCD "));
}

// The progress line fits the terminal it is shown on, however long the
// batch's symbols are.
TEST_F(KorvaneTest, AtANarrowTerminalTheProgressLineFitsItsWidth) {
  e2e::TerminalProcess korvane(
      {KORVANE_COMMAND, "quote", "-s", "yahoo", "T:ABC", "Q:ABCD", "T:ABC.PR.A"}, Environment(),
      40);
  EXPECT_EQ(korvane.Finish(kDeadline), 0) << korvane.Screen();
  const std::string& screen = korvane.Screen();
  const std::size_t start = screen.find("Fetching batch 1 of 1: ");
  ASSERT_NE(start, std::string::npos) << screen;
  const std::string line = screen.substr(start, screen.find('\r', start) - start);
  EXPECT_THAT(line, EndsWith("...")) << line;
  EXPECT_LE(TerminalWidth(line), 38u) << line;
}

// Columns line up as the terminal shows them, also after a name with
// accents and wide characters.
TEST_F(KorvaneTest, AtATerminalColumnsLineUpAfterNonAsciiNames) {
  e2e::AlteredDemoSite altered;
  altered.Replace("Amberly Bay Copper Corp.", "Amberly Baie Côté Corp. 東京");
  e2e::TerminalProcess korvane(
      {KORVANE_COMMAND, "quote", "-s", "stockwatch", "--fields", "Symbol,Name,Last", "T:ABC"},
      Environment(altered.ProxyUrl()));
  ASSERT_EQ(korvane.Finish(kDeadline), 0) << korvane.Screen();
  const std::vector<std::string> lines =
      Lines(korvane.Screen().substr(korvane.Screen().find("Symbol ")));
  ASSERT_GE(lines.size(), 2u);
  ASSERT_THAT(lines[1], HasSubstr("Amberly Baie Côté Corp. 東京"));
  const std::size_t lastInHeading = TerminalWidth(lines[0].substr(0, lines[0].find("Last")));
  const std::size_t lastInRow = TerminalWidth(lines[1].substr(0, lines[1].rfind("  ") + 2));
  EXPECT_EQ(lastInHeading, lastInRow) << lines[0] << "\n" << lines[1];
}

// Ctrl-C in the middle of a run: the rows already fetched are printed in the
// chosen format, the progress line is gone, and the status is 130.
TEST_F(KorvaneTest, CtrlCPrintsTheRowsReceivedSoFar) {
  e2e::AlteredDemoSite altered;
  altered.Hold("HOLD");
  e2e::TerminalProcess korvane({KORVANE_COMMAND, "quote", "-s", "canoe", "T:ABC", "T:HOLD"},
                               Environment(altered.ProxyUrl()));
  ASSERT_TRUE(korvane.WaitFor("Fetching batch 2 of 2: HOLD-T", kDeadline)) << korvane.Screen();
  korvane.Type("\x03");
  EXPECT_EQ(korvane.Finish(kDeadline), 130) << korvane.Screen();
  const std::string& screen = korvane.Screen();
  const std::string after = screen.substr(screen.find("HOLD-T"));
  EXPECT_EQ(after.find("\r\033[K"), after.find_first_of('\r'));  // the line is cleared first
  EXPECT_THAT(after, HasSubstr("Symbol "));
  EXPECT_THAT(after, HasSubstr("\r\nT:ABC "));
  EXPECT_THAT(after, HasSubstr("korvane: interrupted"));
}

TEST_F(KorvaneTest, SigtermPrintsTheRowsReceivedSoFarInTheChosenFormat) {
  e2e::AlteredDemoSite altered;
  altered.Hold("HOLD");
  e2e::TerminalProcess korvane({KORVANE_COMMAND, "quote", "-s", "canoe", "-f", "csv", "--fields",
                                "Symbol,Last", "T:ABC", "T:HOLD", "Q:ABCD"},
                               Environment(altered.ProxyUrl()));
  ASSERT_TRUE(altered.WaitUntilHolding(kDeadline));
  korvane.Signal(SIGTERM);
  EXPECT_EQ(korvane.Finish(kDeadline), 130) << korvane.Screen();
  std::ostringstream row;
  row << "\033[KSymbol,Last\r\r\nT:ABC," << static_cast<float>(e2e::DemoLast("T:ABC")) << "\r\r\n";
  EXPECT_THAT(korvane.Screen(), HasSubstr(row.str()));
  EXPECT_THAT(korvane.Screen(), Not(HasSubstr("Q:ABCD,")));
}

// Across sites, an interruption prints the quotes of the sites that have
// answered, in the common columns.
TEST_F(KorvaneTest, SigtermAcrossSitesPrintsTheQuotesOfTheSitesThatAnswered) {
  e2e::AlteredDemoSite altered;
  altered.Hold("symbols=HOLD-T");  // Canoe's request; Yahoo does not know T:HOLD
  e2e::TerminalProcess korvane({KORVANE_COMMAND, "quote", "-s", "yahoo,canoe", "-f", "csv",
                                "--fields", "Symbol,Site", "T:ABC", "T:HOLD"},
                               Environment(altered.ProxyUrl()));
  ASSERT_TRUE(altered.WaitUntilHolding(kDeadline));
  korvane.Signal(SIGTERM);
  EXPECT_EQ(korvane.Finish(kDeadline), 130) << korvane.Screen();
  EXPECT_THAT(korvane.Screen(), HasSubstr("Symbol,Site\r\r\nT:ABC,yahoo\r\r\n"));
  EXPECT_THAT(korvane.Screen(), HasSubstr("korvane: interrupted"));
  EXPECT_THAT(korvane.Screen(), Not(HasSubstr("T:HOLD:")));
}

}  // namespace
}  // namespace korvane
