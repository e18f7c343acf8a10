#include "cli/options.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct ParseCase {
  std::vector<std::string> args;
  // What the parse should give, written as a short summary of the options.
  std::string expected;
};

std::string Summary(const CliOptions& o) {
  std::string text =
      "site=" + std::to_string(o.site) + " format=" + std::to_string(static_cast<int>(o.format));
  for (const auto& field : o.fields)
    text += " field=" + field;
  for (const auto& file : o.symbolFiles)
    text += " file=" + file;
  for (const auto& symbol : o.symbols)
    text += " " + symbol;
  if (o.verbose) text += " -v";
  if (o.quiet) text += " -q";
  if (o.showOriginal) text += " --show-original";
  if (o.useBus) text += " --bus";
  if (o.help) text += " --help";
  if (o.version) text += " --version";
  return text;
}

TEST(CliOptions, ParsesOptionsTheGnuWay) {
  const std::vector<ParseCase> cases = {
      {{"quote", "--site", "yahoo", "T:ABC"}, "site=1 format=0 T:ABC"},
      {{"quote", "--site=yahoo", "T:ABC"}, "site=1 format=0 T:ABC"},
      {{"quote", "-s", "canoe", "-f", "json", "T:ABC"}, "site=2 format=2 T:ABC"},
      {{"-s", "stockwatch", "quote", "T:ABC", "-v"}, "site=0 format=0 T:ABC -v"},
      {{"quote", "-s", "yahoo", "-q", "--bus", "--show-original", "Q:X"},
       "site=1 format=0 Q:X -q --show-original --bus"},
      {{"quote", "-s", "yahoo", "-vq", "Q:X"}, "site=1 format=0 Q:X -v -q"},
      {{"quote", "-s", "yahoo", "--fields", "Symbol, Last,,Change", "Q:X"},
       "site=1 format=0 field=Symbol field=Last field=Change Q:X"},
      {{"quote", "-s", "yahoo", "--fields=Last", "--fields=Symbol", "Q:X"},
       "site=1 format=0 field=Symbol Q:X"},
      {{"quote", "-s", "yahoo", "--file", "a.txt", "--file=b.txt", "-"},
       "site=1 format=0 file=a.txt file=b.txt file=-"},
      {{"quote", "-s", "yahoo", "--", "-T:ODD", "T:ABC"}, "site=1 format=0 -T:ODD T:ABC"},
      {{"quote", "-s", "yahoo", "I:$INDU", "T:ABC+Q:X"}, "site=1 format=0 I:$INDU T:ABC+Q:X"},
      {{"--help"}, "site=-1 format=0 --help"},
      {{"-h"}, "site=-1 format=0 --help"},
      {{"quote", "--help"}, "site=-1 format=0 --help"},
      {{"--version"}, "site=-1 format=0 --version"},
  };
  for (const ParseCase& c : cases) {
    std::string error;
    const auto options = ParseCliOptions(c.args, error);
    ASSERT_TRUE(options) << c.expected << ": " << error;
    EXPECT_EQ(Summary(*options), c.expected);
  }
}

TEST(CliOptions, RejectsUsageErrorsWithAReason) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "missing command (quote)"},
      {{"fetch"}, "unknown command: fetch"},
      {{"quote", "T:ABC"}, "--site is required (stockwatch, yahoo or canoe)"},
      {{"quote", "--site", "google", "T:ABC"}, "unknown site: google (stockwatch, yahoo or canoe)"},
      {{"quote", "--site=google", "T:ABC"}, "unknown site: google (stockwatch, yahoo or canoe)"},
      {{"quote", "--site"}, "--site"},
      {{"quote", "-s", "yahoo", "--format", "xml"}, "unknown format: xml (table, csv or json)"},
      {{"quote", "-s", "yahoo", "--fields", " , "}, "--fields needs at least one field name"},
      {{"quote", "-s", "yahoo", "--colour"}, "--colour"},
      {{"quote", "-s", "yahoo", "-x"}, "-x"},
  };
  for (const auto& [args, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParseCliOptions(args, error)) << reason;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(CliOptions, HelpNamesEveryOptionAndTheExitStatuses) {
  const std::string help = CliHelp();
  for (const char* text : {"--site=SITE", "-s,", "--format=FORMAT", "-f,", "--fields=LIST",
                           "--file=FILE", "-v, --verbose", "-q, --quiet", "--show-original",
                           "--bus", "--version", "Exit status:", "130", "Examples:"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
  EXPECT_EQ(CliVersion().rfind("korvane (Korvane) ", 0), 0u);
}

TEST(CliOptions, SplitsSymbolTextsAtBlanksLineEndsAndPlus) {
  EXPECT_EQ(SplitSymbolText(" T:ABC\tQ:X+Z:Y\r\n\nV:Z++"),
            (std::vector<std::string>{"T:ABC", "Q:X", "Z:Y", "V:Z"}));
}

}  // namespace
}  // namespace korvane
