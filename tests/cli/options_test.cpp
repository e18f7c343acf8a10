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
  if (o.sites.size() > 1) {
    text += " sites=";
    for (std::size_t i = 0; i < o.sites.size(); ++i)
      text += (i == 0 ? "" : ",") + std::to_string(o.sites[i]);
  }
  if (o.priceFormat) text += o.priceFormat == PriceFormat::kLedger ? " ledger" : " beancount";
  if (o.normalize) text += " --normalize";
  for (const auto& [symbol, name] : o.names.commodities)
    text += " commodity=" + symbol + "=" + name;
  for (const auto& [symbol, name] : o.names.currencies)
    text += " currency=" + symbol + "=" + name;
  if (!o.names.currency.empty()) text += " currency=" + o.names.currency;
  if (!o.appendTo.empty()) text += " append=" + o.appendTo;
  if (o.clobber) text += " --clobber";
  if (o.timeoutSeconds != 60) text += " timeout=" + std::to_string(o.timeoutSeconds);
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
      {{"quote", "-s", "yahoo,stockwatch,canoe", "T:ABC"}, "site=1 format=0 sites=1,0,2 T:ABC"},
      {{"quote", "-s", "canoe", "--normalize", "-f", "csv", "T:ABC"},
       "site=2 format=1 --normalize T:ABC"},
      {{"quote", "-s", "yahoo", "-f", "ledger", "--commodity", "T:ABC=ABC.TO", "--currency=USD",
        "--currency", "T:ABC=CAD", "T:ABC"},
       "site=1 format=0 ledger commodity=T:ABC=ABC.TO currency=T:ABC=CAD currency=USD T:ABC"},
      {{"quote", "-s", "yahoo", "-f", "beancount", "-f", "json", "T:ABC"}, "site=1 format=2 T:ABC"},
      // The command word goes without saying; "help" is --help.
      {{"-s", "yahoo", "T:ABC"}, "site=1 format=0 T:ABC"},
      {{"T:ABC", "-s", "canoe"}, "site=2 format=0 T:ABC"},
      {{"help"}, "site=-1 format=0 --help"},
      // A column only the common columns have asks for them.
      {{"-s", "yahoo", "--fields", "Symbol,Site", "T:ABC"},
       "site=1 format=0 --normalize field=Symbol field=Site T:ABC"},
      {{"-s", "canoe", "--fields", "currency", "T:ABC"},
       "site=2 format=0 --normalize field=currency T:ABC"},
      {{"-s", "yahoo", "--fields", "Symbol,Last", "T:ABC"},
       "site=1 format=0 field=Symbol field=Last T:ABC"},
      {{"-s", "yahoo", "-f", "ledger", "--append", "p.ledger", "--clobber", "--timeout", "2",
        "T:ABC"},
       "site=1 format=0 ledger append=p.ledger --clobber timeout=2 T:ABC"},
      // UTF-8 in every kind of argument.
      {{"-s", "yahoo", "-f", "ledger", "--commodity", "T:ÉCO=Café", "--file", "é.txt", "T:ÉCO",
        "@portefeuille_é"},
       "site=1 format=0 ledger commodity=T:ÉCO=Café file=é.txt T:ÉCO @portefeuille_é"},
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
      {{}, "--site is required (stockwatch, yahoo or canoe)"},
      {{"quote", "T:ABC"}, "--site is required (stockwatch, yahoo or canoe)"},
      {{"quote", "--site", "google", "T:ABC"}, "unknown site: google (stockwatch, yahoo or canoe)"},
      {{"quote", "--site=google", "T:ABC"}, "unknown site: google (stockwatch, yahoo or canoe)"},
      {{"quote", "--site"}, "--site"},
      {{"quote", "-s", "yahoo", "--format", "xml"},
       "unknown format: xml (table, csv, json, ledger or beancount)"},
      {{"quote", "-s", "yahoo", "--fields", " , "}, "--fields needs at least one field name"},
      {{"quote", "-s", "yahoo", "--colour"}, "--colour"},
      {{"quote", "-s", "yahoo", "-x"}, "-x"},
      {{"quote", "-s", "yahoo,yahoo", "T:ABC"}, "site named twice: yahoo"},
      {{"quote", "-s", "yahoo,", "T:ABC"}, "unknown site:  (stockwatch, yahoo or canoe)"},
      {{"quote", "-s", "yahoo", "--commodity", "T:ABC", "T:ABC"},
       "--commodity expects SYMBOL=NAME, not 'T:ABC'"},
      {{"quote", "-s", "yahoo", "--commodity", "=ABC", "T:ABC"},
       "--commodity expects SYMBOL=NAME, not '=ABC'"},
      {{"quote", "-s", "yahoo", "-f", "ledger", "--currency", "T:ABC"},
       "--currency expects CUR or SYMBOL=CUR, not 'T:ABC'"},
      {{"quote", "-s", "yahoo", "-f", "ledger", "--currency", "T:ABC=", "T:ABC"},
       "--currency expects CUR or SYMBOL=CUR, not 'T:ABC='"},
      {{"quote", "-s", "yahoo", "--currency=", "T:ABC"}, "--currency expects CUR or SYMBOL=CUR"},
      {{"quote", "-s", "yahoo", "-vq", "Q:X"}, "--quiet and --verbose go against each other"},
      {{"quote", "-s", "yahoo", "-q", "--verbose", "Q:X"},
       "--quiet and --verbose go against each other"},
      {{"-s", "yahoo", "--timeout", "0", "T:ABC"},
       "--timeout expects whole seconds from 1 to 3600, not '0'"},
      {{"-s", "yahoo", "--timeout", "2.5", "T:ABC"}, "--timeout expects whole seconds"},
      {{"-s", "yahoo", "--timeout", "3601", "T:ABC"}, "--timeout expects whole seconds"},
      {{"-s", "yahoo", "--timeout=", "T:ABC"}, "--timeout expects whole seconds"},
      {{"-s", "yahoo", "--bus", "--timeout", "5", "T:ABC"},
       "--timeout goes with the server in korvane's own process, not --bus"},
      {{"-s", "yahoo", "--append", "p.ledger", "T:ABC"},
       "--append goes with --format ledger or beancount"},
      {{"-s", "yahoo", "-f", "ledger", "--clobber", "T:ABC"}, "--clobber goes with --append"},
      {{"-s", "yahoo",
        "T:\xC9"
        "CO"},
       "not UTF-8 text: 'T:\\xC9CO'"},
      {{"-s", "yahoo", "--file",
        "\xE9"
        ".txt"},
       "not UTF-8 text: '\\xE9.txt'"},
      {{"-s", "yahoo", "-f", "ledger", "--commodity", "T:ABC=Caf\xE9", "T:ABC"},
       "not UTF-8 text: 'T:ABC=Caf\\xE9'"},
      {{"-s", "yahoo", "--fields", "Last,\xFF\xFE"}, "not UTF-8 text: 'Last,\\xFF\\xFE'"},
      {{"quote", "-s", "yahoo", "-f", "beancount", "--currency", "cad", "T:ABC"},
       "not a valid beancount commodity: cad"},
      {{"quote", "-s", "yahoo,canoe", "--show-original", "T:ABC"},
       "--show-original goes with one site's own table only"},
  };
  for (const auto& [args, reason] : cases) {
    std::string error;
    EXPECT_FALSE(ParseCliOptions(args, error)) << reason;
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(CliOptions, TheConfigurationFileFillsWhatTheCommandLineLeavesOpen) {
  ConfigFile config;
  config.sites = {"yahoo", "canoe"};
  config.format = "beancount";
  config.fields = {"Symbol", "Last"};
  std::string error;
  const auto fromFile = ParseCliOptions({"quote", "@portfolio"}, error, config);
  ASSERT_TRUE(fromFile) << error;
  EXPECT_EQ(Summary(*fromFile),
            "site=1 format=0 sites=1,2 beancount field=Symbol field=Last @portfolio");
  const auto overridden = ParseCliOptions(
      {"quote", "-s", "stockwatch", "-f", "csv", "--fields", "Site", "T:ABC"}, error, config);
  ASSERT_TRUE(overridden) << error;
  EXPECT_EQ(Summary(*overridden), "site=0 format=1 --normalize field=Site T:ABC");
  config.format = "xml";
  EXPECT_FALSE(ParseCliOptions({"quote", "T:ABC"}, error, config));
  EXPECT_NE(error.find("korvane.conf: unknown format: xml"), std::string::npos) << error;
}

TEST(CliOptions, HelpNamesEveryOptionAndTheExitStatuses) {
  const std::string help = CliHelp();
  for (const char* text : {"--site=SITE",
                           "--normalize",
                           "--commodity=SYMBOL=NAME",
                           "--currency=[SYMBOL=]CUR",
                           "ledger",
                           "beancount",
                           "korvane.conf",
                           "-s,",
                           "--format=FORMAT",
                           "-f,",
                           "--fields=LIST",
                           "--file=FILE",
                           "-v, --verbose",
                           "-q, --quiet",
                           "--show-original",
                           "--bus",
                           "--version",
                           "Exit status:",
                           "130",
                           "Examples:"})
    EXPECT_NE(help.find(text), std::string::npos) << text;
  EXPECT_EQ(CliVersion().rfind("korvane (Korvane) ", 0), 0u);
}

TEST(CliOptions, SplitsSymbolTextsAtBlanksLineEndsAndPlus) {
  EXPECT_EQ(SplitSymbolText(" T:ABC\tQ:X+Z:Y\r\n\nV:Z++"),
            (std::vector<std::string>{"T:ABC", "Q:X", "Z:Y", "V:Z"}));
  // No control character is ever part of a symbol.
  EXPECT_EQ(SplitSymbolText("T:A\x1b[2JB\x7fT:ÉCO"),
            (std::vector<std::string>{"T:A", "[2JB", "T:ÉCO"}));
}

TEST(CliOptions, ASymbolFileHasCommentsFromAHashToTheLineEnd) {
  EXPECT_EQ(SplitSymbolFile("# my portfolio\nT:ABC Q:X # the US one\r\n  #T:OLD\nZ:Y#note\n"),
            (std::vector<std::string>{"T:ABC", "Q:X", "Z:Y"}));
  EXPECT_EQ(SplitSymbolFile("T:ABC # no line end after"), (std::vector<std::string>{"T:ABC"}));
}

}  // namespace
}  // namespace korvane
