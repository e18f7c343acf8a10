#include "quotes/price_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "platform/glib_time_zone.h"
#include "support/child_process.h"
#include "support/price_grammar.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ChildEnvironment;
using testing_support::IsBeancountPriceLine;
using testing_support::IsLedgerPriceLine;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolResult;

// 15:00 Eastern on Wednesday 16 December 2026.
constexpr UnixSeconds kNow = 1797379200 + 20 * 3600;
const MarketClock kClock(LoadTimeZone, kNow);

MarketMoment At(int year, int month, int day, int hour, int minute) {
  return {{year, month, day}, TimeOfDay{hour, minute, 0}, -5 * 3600};
}
MarketMoment Day(int year, int month, int day) {
  return {{year, month, day}, std::nullopt, 0};
}

Quote MakeQuote(std::string symbol, std::optional<double> last, std::optional<MarketMoment> traded,
                std::optional<std::string> currency) {
  Quote quote;
  quote.symbol = std::move(symbol);
  quote.site = "yahoo";
  quote.last = last;
  quote.lastTraded = std::move(traded);
  quote.currency = std::move(currency);
  return quote;
}

// A handful of symbols with every kind of name and trade time.
std::vector<Quote> Handful() {
  return {
      MakeQuote("T:ABC", 14.19, At(2026, 12, 16, 12, 35), "CAD"),
      MakeQuote("T:ABC.PR.A", 24.8, At(2026, 12, 16, 12, 35), "CAD"),
      MakeQuote("Z:AB", 61.125, Day(2026, 12, 13), "USD"),
      MakeQuote("T:TI0000", 7412.5, std::nullopt, std::nullopt),
      MakeQuote("Q:BRGT", 61.1, std::nullopt, "USD"),
      MakeQuote("V:GRZ", 0.125, Day(2026, 12, 13), "CAD"),
  };
}

TEST(PriceDb, LedgerEntriesNameTheCommodityAfterTheCodeAndQuoteWhatIsNotLetters) {
  const PriceEntries entries = WritePriceEntries(Handful(), PriceFormat::kLedger, {}, kClock);
  EXPECT_EQ(entries.Text(),
            "P 2026-12-16 12:35:00 ABC 14.19 CAD\n"
            "P 2026-12-16 12:35:00 \"ABC.PR.A\" 24.8 CAD\n"
            "P 2026-12-13 AB 61.125 USD\n"
            "P 2026-12-16 BRGT 61.1 USD\n"
            "P 2026-12-13 GRZ 0.125 CAD\n");
  EXPECT_THAT(entries.problems,
              ElementsAre(SymbolProblem{"T:TI0000", "no currency known (give --currency)"}));
}

TEST(PriceDb, BeancountEntriesCarryTheDateAlone) {
  const PriceEntries entries = WritePriceEntries(Handful(), PriceFormat::kBeancount, {}, kClock);
  EXPECT_EQ(entries.Text(),
            "2026-12-16 price ABC 14.19 CAD\n"
            "2026-12-16 price ABC.PR.A 24.8 CAD\n"
            "2026-12-13 price AB 61.125 USD\n"
            "2026-12-16 price BRGT 61.1 USD\n"
            "2026-12-13 price GRZ 0.125 CAD\n");
}

TEST(PriceDb, TheUsersNamesWinOverTheMadeUpOnes) {
  PriceNames names;
  names.commodities["T:ABC"] = "ABC.TO";
  names.currencies["Z:AB"] = "CAD";
  names.currency = "EUR";
  const PriceEntries entries = WritePriceEntries(
      {MakeQuote("T:ABC", 14.19, std::nullopt, "CAD"), MakeQuote("Z:AB", 1, std::nullopt, "USD"),
       MakeQuote("I:$INDU", 10694.97, std::nullopt, std::nullopt)},
      PriceFormat::kBeancount, names, kClock);
  EXPECT_EQ(entries.Text(),
            "2026-12-16 price ABC.TO 14.19 EUR\n"
            "2026-12-16 price AB 1 CAD\n"
            "2026-12-16 price INDU 10694.97 EUR\n");
  EXPECT_TRUE(entries.problems.empty());
}

TEST(PriceDb, AQuoteWithoutALastPriceWritesNoEntry) {
  const PriceEntries entries = WritePriceEntries(
      {MakeQuote("T:ABC", std::nullopt, std::nullopt, "CAD")}, PriceFormat::kLedger, {}, kClock);
  EXPECT_EQ(entries.Text(), "");
  EXPECT_THAT(entries.problems, ElementsAre(SymbolProblem{"T:ABC", "no last price"}));
}

// Before the market opens on Friday, the quotes it shows without a trade
// time are Thursday's; once it has opened, Friday's.
TEST(PriceDb, AQuoteWithoutATradeTimeIsDatedByItsMarketsLatestSession) {
  const std::vector<Quote> quotes = {MakeQuote("Q:BRGT", 61.1, std::nullopt, "USD")};
  const MarketClock beforeOpening(LoadTimeZone, 1797379200 + 2 * 86400 + 8 * 3600 + 17 * 60);
  EXPECT_EQ(WritePriceEntries(quotes, PriceFormat::kLedger, {}, beforeOpening).Text(),
            "P 2026-12-17 BRGT 61.1 USD\n");
  const MarketClock afterOpening(LoadTimeZone, 1797379200 + 2 * 86400 + 15 * 3600);
  EXPECT_EQ(WritePriceEntries(quotes, PriceFormat::kBeancount, {}, afterOpening).Text(),
            "2026-12-18 price BRGT 61.1 USD\n");
}

TEST(PriceDb, ATradeTimeTheSiteWroteButThatDoesNotReadWritesNoEntry) {
  Quote quote = MakeQuote("T:ABC", 14.19, std::nullopt, "CAD");
  quote.lastTradedUnread = true;
  for (const PriceFormat format : {PriceFormat::kLedger, PriceFormat::kBeancount}) {
    const PriceEntries entries = WritePriceEntries({quote}, format, {}, kClock);
    EXPECT_EQ(entries.Text(), "");
    EXPECT_THAT(entries.problems,
                ElementsAre(SymbolProblem{"T:ABC", "the site's trade date is not a date"}));
  }
}

// The pieces are checked where they are written, whoever made them.
TEST(PriceDb, APieceTheFormatCannotHoldGivesNoLineAndSaysWhich) {
  struct Case {
    const char* name;
    PriceEntry entry;
    PriceFormat format;
    const char* why;
  };
  const PriceEntry good{"T:ABC", "ABC", {2026, 12, 16}, TimeOfDay{12, 35, 0}, 14.19, "CAD"};
  const auto with = [&good](auto change) {
    PriceEntry entry = good;
    change(entry);
    return entry;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const std::vector<Case> cases = {
      {"NoSuchMonth", with([](PriceEntry& e) {
         e.date = {2026, 13, 45};
       }),
       PriceFormat::kLedger, "the site's trade date is not a date"},
      {"NoSuchDay", with([](PriceEntry& e) {
         e.date = {2026, 2, 30};
       }),
       PriceFormat::kBeancount, "the site's trade date is not a date"},
      {"YearPast9999", with([](PriceEntry& e) {
         e.date = {10000, 1, 1};
       }),
       PriceFormat::kLedger, "the site's trade date is not a date"},
      {"NoSuchHour", with([](PriceEntry& e) {
         e.time = TimeOfDay{24, 0, 0};
       }),
       PriceFormat::kLedger, "the site's trade time is not a time of day"},
      {"NoSuchSecond", with([](PriceEntry& e) {
         e.time = TimeOfDay{12, 0, 60};
       }),
       PriceFormat::kLedger, "the site's trade time is not a time of day"},
      {"NotANumber", with([nan](PriceEntry& e) { e.amount = nan; }), PriceFormat::kLedger,
       "the last price is not a number"},
      {"Infinite", with([infinity](PriceEntry& e) { e.amount = infinity; }),
       PriceFormat::kBeancount, "the last price is not a number"},
      {"ALineBreakInTheCommodity", with([](PriceEntry& e) { e.commodity = "\"AB\nC\""; }),
       PriceFormat::kLedger, "no commodity name valid for ledger (give --commodity)"},
      {"AnUnquotedDot", with([](PriceEntry& e) { e.commodity = "ABC.PR"; }), PriceFormat::kLedger,
       "no commodity name valid for ledger (give --commodity)"},
      {"LowerCaseForBeancount", with([](PriceEntry& e) { e.commodity = "abc"; }),
       PriceFormat::kBeancount, "no commodity name valid for beancount (give --commodity)"},
      {"AnEscapeInTheCurrency", with([](PriceEntry& e) { e.currency = "\"CA\x1b\""; }),
       PriceFormat::kLedger, "no currency known (give --currency)"},
      {"NoCurrency", with([](PriceEntry& e) { e.currency = ""; }), PriceFormat::kBeancount,
       "no currency known (give --currency)"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(FormatPriceEntry(c.entry, c.format, why), std::nullopt) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  std::string why;
  EXPECT_EQ(FormatPriceEntry(good, PriceFormat::kLedger, why),
            "P 2026-12-16 12:35:00 ABC 14.19 CAD\n");
  // Beancount has no time of day: an impossible one is not written there.
  EXPECT_EQ(FormatPriceEntry(with([](PriceEntry& e) {
                               e.time = TimeOfDay{99, 0, 0};
                             }),
                             PriceFormat::kBeancount, why),
            "2026-12-16 price ABC 14.19 CAD\n");
}

// T:ABC on Toronto and Z:ABC in New York are both "ABC" by default: one
// commodity cannot take both prices, so the second is reported instead, and
// a name of its own lets it through.
TEST(PriceDb, ASecondSymbolOfTheSameCommodityWritesNoEntryUntilItIsNamed) {
  const std::vector<Quote> quotes = {MakeQuote("T:ABC", 14.19, Day(2026, 12, 16), "CAD"),
                                     MakeQuote("Z:ABC", 9.5, Day(2026, 12, 16), "USD")};
  for (const PriceFormat format : {PriceFormat::kLedger, PriceFormat::kBeancount}) {
    const PriceEntries clash = WritePriceEntries(quotes, format, {}, kClock);
    EXPECT_THAT(clash.Text(), HasSubstr("ABC 14.19 CAD"));
    EXPECT_THAT(clash.Text(), Not(HasSubstr("9.5")));
    EXPECT_THAT(clash.problems, ElementsAre(SymbolProblem{"Z:ABC",
                                                          "commodity ABC is already T:ABC (give "
                                                          "--commodity)"}));
    PriceNames names;
    names.commodities["Z:ABC"] = "ABCNY";
    const PriceEntries named = WritePriceEntries(quotes, format, names, kClock);
    EXPECT_THAT(named.Text(), HasSubstr("ABCNY 9.5 USD"));
    EXPECT_TRUE(named.problems.empty());
  }
}

// What makes a price in a file the same as a new entry, read from the
// lines a person or a tool may have written.
TEST(PriceDb, ThePricesAFileHoldsAreKnownByCommodityDayAndForLedgerTime) {
  const std::string ledger =
      "; prices\n"
      "P 2026-12-16 12:35:00 ABC 14.19 CAD\n"
      "P 2026/12/16 \"ABC.PR.A\" 24.8 CAD\r\n"
      "P\t2026.12.15  16:00  XYZ  3 USD\n"
      "P 2026-13-45 BAD 1 CAD\n"
      "2026-12-16 * Buy\n"
      "    Assets:Broker  10 ABC\n"
      "P 2026-12-17 \"unclosed 1 CAD\n"
      " P 2026-12-17 INDENTED 1 CAD\n";
  EXPECT_THAT(
      PriceKeysIn(ledger, PriceFormat::kLedger),
      ElementsAre("ABC 2026-12-16 12:35:00", "ABC.PR.A 2026-12-16", "XYZ 2026-12-15 16:00:00"));
  const std::string beancount =
      "option \"operating_currency\" \"CAD\"\n"
      "2026-12-16 price ABC 14.19 CAD\n"
      "2026-12-16 price ABC.PR.A 24.8 CAD ; a note\n"
      "2026-12-16 open Assets:Broker\n"
      "2026-02-30 price BAD 1 CAD\n"
      "2026-12-16 price\n";
  EXPECT_THAT(PriceKeysIn(beancount, PriceFormat::kBeancount),
              ElementsAre("ABC 2026-12-16", "ABC.PR.A 2026-12-16"));
  // What the entries write is found again.
  for (const PriceFormat format : {PriceFormat::kLedger, PriceFormat::kBeancount}) {
    const PriceEntries entries = WritePriceEntries(Handful(), format, {}, kClock);
    const std::set<std::string> keys = PriceKeysIn(entries.Text(), format);
    for (const PriceLine& line : entries.lines)
      EXPECT_TRUE(keys.contains(PriceKey(line.entry, format))) << line.text;
  }
}

struct NameCase {
  std::string symbol;
  std::string ledger;
  std::string beancount;
};

TEST(PriceDb, DefaultCommodityNames) {
  const std::vector<NameCase> cases = {
      {"T:ABC", "ABC", "ABC"},
      {"T:ABC.PR.A", "\"ABC.PR.A\"", "ABC.PR.A"},
      {"T:XYZ.UN", "\"XYZ.UN\"", "XYZ.UN"},
      {"T:TI0000", "\"TI0000\"", "TI0000"},
      {"I:$INDU", "\"$INDU\"", "INDU"},
      {"Q:$@CCO", "\"$@CCO\"", "CCO"},
      {"MPCGX", "MPCGX", "MPCGX"},
      {"T:abc", "abc", "ABC"},
      {"T:AB*C", "\"AB*C\"", "ABC"},
      {"T:ABC.", "\"ABC.\"", "ABC"},
      {"T:A", "A", ""},
      {"T:123", "\"123\"", ""},
      {"T:A\"B", "", "AB"},
      {"T:ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWX"},
  };
  for (const NameCase& test : cases) {
    EXPECT_EQ(DefaultCommodity(test.symbol, PriceFormat::kLedger), test.ledger) << test.symbol;
    EXPECT_EQ(DefaultCommodity(test.symbol, PriceFormat::kBeancount), test.beancount)
        << test.symbol;
  }
}

TEST(PriceDb, NamesTheUserGivesAreCheckedForTheFormat) {
  EXPECT_EQ(CommodityText("ABC", PriceFormat::kBeancount), "ABC");
  EXPECT_EQ(CommodityText("abc", PriceFormat::kBeancount), std::nullopt);
  EXPECT_EQ(CommodityText("A", PriceFormat::kBeancount), std::nullopt);
  EXPECT_EQ(CommodityText("ABC-", PriceFormat::kBeancount), std::nullopt);
  EXPECT_EQ(CommodityText("abc", PriceFormat::kLedger), "abc");
  EXPECT_EQ(CommodityText("T:ABC", PriceFormat::kLedger), "\"T:ABC\"");
  EXPECT_EQ(CommodityText("A\"B", PriceFormat::kLedger), std::nullopt);
  EXPECT_EQ(CommodityText("", PriceFormat::kLedger), std::nullopt);
}

// Each entry line, by the grammar of its format as far as these entries use
// it: a date, an optional time (ledger), a commodity, a number, a currency.
TEST(PriceDb, EveryLineFollowsItsFormatsGrammar) {
  for (const PriceLine& line : WritePriceEntries(Handful(), PriceFormat::kLedger, {}, kClock).lines)
    EXPECT_TRUE(IsLedgerPriceLine(line.text)) << line.text;
  for (const PriceLine& line :
       WritePriceEntries(Handful(), PriceFormat::kBeancount, {}, kClock).lines)
    EXPECT_TRUE(IsBeancountPriceLine(line.text)) << line.text;
}

// The grammar the entries are held to refuses what a site could slip in.
TEST(PriceDb, TheGrammarRefusesWhatIsNoEntry) {
  for (const char* line :
       {"P 2026-12-16 \n2:35:00 \"S1\" 12.375 CAD\n", "P 2026-13-45 \"S1\" 12.375 CAD\n",
        "P 2026-12-16 12:35\x1b[2J \"S1\" 12.375 CAD\n",
        "P 2026-12-16 12:35:00 \"S\x7f"
        "1\" 12.375 CAD\n",
        "P 2026-12-16 12:35:00 ABC 1e+300 CAD\n", "P 2026-12-16 12:35:00 ABC 14.19 CAD"})
    EXPECT_FALSE(IsLedgerPriceLine(line)) << line;
  EXPECT_TRUE(IsLedgerPriceLine("P 2026-12-16 12:35:00 \"S1\" 12.375 CAD\n"));
  for (const char* line : {"2026-02-29 price ABC 1 CAD\n", "2026-12-16 price abc 1 CAD\n",
                           "2026-12-16 price A 1 CAD\n", "2026-12-16 price ABC- 1 CAD\n"})
    EXPECT_FALSE(IsBeancountPriceLine(line)) << line;
  EXPECT_TRUE(IsBeancountPriceLine("2024-02-29 price ABC.PR.A -0.5 CAD\n"));
}

// The accounting tools themselves read the files.
class PriceDbTools : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir.Path() + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  ToolResult Run(const std::vector<std::string>& argv) { return RunTool(argv, ChildEnvironment()); }

  TempDir dir;
};

TEST_F(PriceDbTools, LedgerLoadsTheEntriesAndValuesAHoldingWithThem) {
  const std::string prices =
      Write("prices.ledger", WritePriceEntries(Handful(), PriceFormat::kLedger, {}, kClock).Text());
  const std::string book = Write("book.ledger",
                                 "include prices.ledger\n"
                                 "commodity CAD\n"
                                 "    format 1000.00 CAD\n"
                                 "2026-12-17 Buy\n"
                                 "    Assets:Broker  10 ABC\n"
                                 "    Assets:Broker  2 \"ABC.PR.A\"\n"
                                 "    Equity\n");
  const ToolResult listed = Run({"ledger", "-f", book, "prices"});
  ASSERT_EQ(listed.status, 0) << listed.errors;
  EXPECT_EQ(listed.errors, "");
  EXPECT_THAT(listed.output, HasSubstr("ABC"));
  const ToolResult value = Run({"ledger", "-f", book, "-X", "CAD", "balance", "Assets"});
  ASSERT_EQ(value.status, 0) << value.errors;
  // 10 x 14.19 + 2 x 24.80
  EXPECT_THAT(value.output, HasSubstr("191.50 CAD")) << prices;
}

TEST_F(PriceDbTools, HledgerListsEveryEntry) {
  const std::string prices =
      Write("prices.ledger", WritePriceEntries(Handful(), PriceFormat::kLedger, {}, kClock).Text());
  const ToolResult listed = Run({"hledger", "-f", prices, "prices"});
  ASSERT_EQ(listed.status, 0) << listed.errors;
  EXPECT_EQ(listed.output,
            "P 2026-12-13 AB 61.125 USD\n"
            "P 2026-12-13 GRZ 0.125 CAD\n"
            "P 2026-12-16 ABC 14.19 CAD\n"
            "P 2026-12-16 \"ABC.PR.A\" 24.8 CAD\n"
            "P 2026-12-16 BRGT 61.1 USD\n");
}

TEST_F(PriceDbTools, BeancountChecksAndListsEveryEntry) {
  const std::string prices = Write(
      "prices.beancount", WritePriceEntries(Handful(), PriceFormat::kBeancount, {}, kClock).Text());
  const ToolResult checked = Run({"bean-check", prices});
  EXPECT_EQ(checked.status, 0) << checked.errors << checked.output;
  const ToolResult listed = Run({"bean-report", prices, "all_prices"});
  ASSERT_EQ(listed.status, 0) << listed.errors;
  for (const char* commodity : {"ABC ", "ABC.PR.A", "AB ", "BRGT", "GRZ"})
    EXPECT_THAT(listed.output, HasSubstr(commodity));
}

}  // namespace
}  // namespace korvane
