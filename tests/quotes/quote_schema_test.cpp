#include "quotes/quote_schema.h"

#include <gtest/gtest.h>

#include "platform/glib_time_zone.h"
#include "sites/site_table.h"
#include "support/fixed_zone.h"
#include "support/quote_table.h"

namespace korvane {
namespace {

using testing_support::FixedZone;
using testing_support::QuoteTable;

// 15:00 Eastern on Wednesday 16 December 2026.
const MarketClock kClock(LoadTimeZone, 1797379200 + 20 * 3600);

// Rows as the three processors write them for the same two securities
// (T:ABC at 14.36 and Z:AB at 61-1/8), each checked by hand against the
// quote it should give.
TEST(QuoteSchema, AYahooRowGivesNumbersSharesAndAnIsoTime) {
  const Variant table =
      QuoteTable({"Symbol", "Last", "Bid", "Ask", "Change", "ChangePercent", "Volume", "LastTraded",
                  "Open", "DayHi", "DayLo", "YearHi", "YearLo", "DivPerSh"},
                 {{"Z:AB", 61.125f, "61-1/8", "61-3/16", -0.5625f, -0.91, 152.9, "2026 Dec 16 12:5",
                   61.4375f, 61.625f, 60.9375f, 63.25f, 46.5625f, 1.12}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlYahoo, table, kClock);
  ASSERT_EQ(rows.size(), 1u);
  const Quote& quote = rows[0].quote;
  EXPECT_EQ(rows[0].symbol, "Z:AB");
  EXPECT_EQ(quote.site, "yahoo");
  EXPECT_EQ(quote.last, 61.125);
  EXPECT_EQ(quote.bid, 61.125);
  EXPECT_EQ(quote.ask, 61.1875);
  EXPECT_EQ(quote.change, -0.5625);
  EXPECT_EQ(quote.changePercent, -0.91);
  EXPECT_EQ(quote.volume, 152900);
  EXPECT_EQ(IsoText(*quote.lastTraded), "2026-12-16T12:05:00-05:00");
  EXPECT_EQ(quote.open, 61.4375);
  EXPECT_EQ(quote.dayHi, 61.625);
  EXPECT_EQ(quote.dayLo, 60.9375);
  EXPECT_EQ(quote.yearHi, 63.25);
  EXPECT_EQ(quote.yearLo, 46.5625);
  EXPECT_EQ(rows[0].message, "");
}

TEST(QuoteSchema, ACanoeRowReadsItsTextsAndCountsSharesNotThousands) {
  const Variant table = QuoteTable(
      {"Symbol", "LastTraded", "EarnPerSh", "DayHi", "PERatio", "DayLo", "DivPerSh", "Last",
       "Change", "ChangePercent", "Volume", "NumberTrades", "Bid", "Ask", "YearHi", "YearLo"},
      {{"T:ABC", "2:05pm", "0.94", "14.39", "15.28", "14.21", "0.32", "1,014.36 ", "+0.23",
        1.6277423920736023, 72.8, "264", "14.35", "14.38", "15.15", "9.74"}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlCanoe, table, kClock);
  ASSERT_EQ(rows.size(), 1u);
  const Quote& quote = rows[0].quote;
  EXPECT_EQ(quote.site, "canoe");
  EXPECT_EQ(quote.last, 1014.36);
  EXPECT_EQ(quote.change, 0.23);
  EXPECT_EQ(quote.changePercent, 1.6277423920736023);
  EXPECT_EQ(quote.bid, 14.35);
  EXPECT_EQ(quote.ask, 14.38);
  EXPECT_EQ(quote.dayHi, 14.39);
  EXPECT_EQ(quote.dayLo, 14.21);
  EXPECT_EQ(quote.yearHi, 15.15);
  EXPECT_EQ(quote.yearLo, 9.74);
  EXPECT_EQ(quote.volume, 72800);
  EXPECT_EQ(IsoText(*quote.lastTraded), "2026-12-16T14:05:00-05:00");
  EXPECT_FALSE(quote.open);  // Canoe has no opening price
}

TEST(QuoteSchema, AStockwatchRowKeepsItsSharesAndLeavesAWordBidMissing) {
  const Variant table = QuoteTable(
      {"Symbol", "BidSize", "Bid", "Ask", "AskSize", "Last", "Change", "ChangePercent", "Volume",
       "DollarVolume", "NumberTrades", "Open", "DayHi", "DayLo", "YearHi", "YearLo", "LastTraded",
       "News"},
      {{"T:ABC", 1400.0, "14.35", "14.38", 4400.0, 14.36f, 0.23f, 1.63, 72800.0, 1040768.0, 264.0,
        14.21f, 14.39f, 14.21f, 15.15f, 9.74f, "2:00", Variant::Null()},
       {"V:GRZ", Variant(), "no orders", Variant(), Variant(), 0.125f, 0.0f, Variant::Null(),
        Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(),
        Variant::Null(), 0.2f, 0.075f, "Dec 13"}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlStockwatch, table, kClock);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].quote.site, "stockwatch");
  EXPECT_EQ(rows[0].quote.last, 14.36);
  EXPECT_EQ(rows[0].quote.change, 0.23);
  EXPECT_EQ(rows[0].quote.volume, 72800);
  EXPECT_EQ(rows[0].quote.open, 14.21);
  EXPECT_EQ(IsoText(*rows[0].quote.lastTraded), "2026-12-16T02:00:00-05:00");
  EXPECT_EQ(rows[1].symbol, "V:GRZ");
  EXPECT_FALSE(rows[1].quote.bid);
  EXPECT_FALSE(rows[1].quote.volume);
  EXPECT_EQ(rows[1].quote.change, 0);
  EXPECT_EQ(rows[1].quote.yearLo, 0.075);
  EXPECT_EQ(IsoText(*rows[1].quote.lastTraded), "2026-12-13");
}

TEST(QuoteSchema, AYahooMessageRowHasNoPriceAndSaysWhy) {
  const Variant table =
      QuoteTable({"Symbol", "Last", "Bid"}, {{"T:BADSYM", Variant(), "Unknown Symbol"},
                                             {"T:OLDCO", Variant(), "New: NWC.TO"},
                                             {"T:ODD", Variant(), Variant()}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlYahoo, table, kClock);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_FALSE(rows[0].quote.last);
  EXPECT_FALSE(rows[0].quote.bid);
  EXPECT_EQ(NoPriceReason(rows[0], vlYahoo, "T:BADSYM"), "unknown symbol");
  EXPECT_EQ(NoPriceReason(rows[1], vlYahoo, "T:OLDCO"), "changed to T:NWC");
  EXPECT_EQ(NoPriceReason(rows[2], vlYahoo, "T:ODD"), "no last price");
}

TEST(QuoteSchema, NotATableGivesNoRows) {
  EXPECT_TRUE(ReadSiteTable(vlYahoo, Variant::Null(), kClock).empty());
  EXPECT_TRUE(ReadSiteTable(vlYahoo, Variant("text"), kClock).empty());
  EXPECT_TRUE(ReadSiteTable(vlYahoo, QuoteTable({"Symbol"}, {}), kClock).empty());
}

struct NumberCase {
  Variant cell;
  std::optional<double> number;
};

TEST(QuoteSchema, CellNumbersAreReadFromEveryKindTheSitesWrite) {
  const std::vector<NumberCase> cases = {
      {Variant(14.19f), 14.19},
      {Variant(0.1), 0.1},
      {Variant("60-13/16"), 60.8125},
      {Variant("3/8"), 0.375},
      {Variant("-1-3/8"), -1.375},
      {Variant(" 1,234.50\r"), 1234.5},
      {Variant("+0.23"), 0.23},
      {Variant("-0.02"), -0.02},
      {Variant("N/A"), std::nullopt},
      {Variant("n/a"), std::nullopt},
      {Variant("7/0"), std::nullopt},
      {Variant("HALTED"), std::nullopt},
      {Variant("no orders"), std::nullopt},
      {Variant("New: NWC.TO"), std::nullopt},
      {Variant("12abc"), std::nullopt},
      {Variant(""), std::nullopt},
      {Variant("-"), std::nullopt},
      {Variant::Null(), std::nullopt},
      {Variant(), std::nullopt},
  };
  for (const NumberCase& test : cases) {
    EXPECT_EQ(CellNumber(test.cell), test.number)
        << test.cell.TypeName() << " " << (test.cell.IsString() ? test.cell.AsString() : "");
  }
}

// Toronto and New York an hour apart, to see which market a row is read in.
std::shared_ptr<const TimeZoneRules> ApartZones(std::string_view name) {
  return std::make_shared<FixedZone>(name == "America/Toronto" ? -5 * 3600 : -4 * 3600);
}

TEST(QuoteSchema, TradeTimesAreReadInTheMarketOfEachRowsSymbol) {
  const MarketClock clock(ApartZones, 1797379200 + 20 * 3600);
  const Variant table = QuoteTable(
      {"Symbol", "Last", "LastTraded"},
      {{"T:ABC", 1.0f, "12:35pm"}, {"Q:ABCD", 2.0f, "12:35pm"}, {"I:$INDU", 3.0f, "16:01"}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlCanoe, table, clock);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(IsoText(*rows[0].quote.lastTraded), "2026-12-16T12:35:00-05:00");
  EXPECT_EQ(IsoText(*rows[1].quote.lastTraded), "2026-12-16T12:35:00-04:00");
  // 16:01 in New York has not come yet at 20:00 UTC (here UTC-4).
  EXPECT_EQ(IsoText(*rows[2].quote.lastTraded), "2026-12-15T16:01:00-04:00");
}

// What does not read leaves LastTraded empty, and the quote says so, so
// that no price entry is dated by a guess; a text that is only blanks (or
// none) is no trade time at all.
TEST(QuoteSchema, ATradeTimeThatDoesNotReadLeavesLastTradedEmptyAndMarked) {
  struct Case {
    Variant cell;
    bool unread;
  };
  const std::vector<Case> cases = {
      {Variant("2026 Feb 30 12:35"), true},
      {Variant("closed"), true},
      {Variant("2026-13-45"), true},
      {Variant("2026-12-16T\n2:35:00"), true},
      {Variant("12:35\x1b[2J"), true},
      {Variant("  "), false},
      {Variant(""), false},
      {Variant::Null(), false},
  };
  for (const Case& c : cases) {
    const Variant table = QuoteTable({"Symbol", "Last", "LastTraded"}, {{"T:ABC", 1.0f, c.cell}});
    const std::vector<SiteRow> rows = ReadSiteTable(vlYahoo, table, kClock);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].quote.lastTraded) << c.cell.TypeName();
    EXPECT_EQ(rows[0].quote.lastTradedUnread, c.unread) << c.cell.TypeName();
  }
}

TEST(QuoteSchema, ARowWhoseSymbolHoldsAControlCharacterIsNoRow) {
  const Variant table =
      QuoteTable({"Symbol", "Last"}, {{"T:AB\nC", 1.0f}, {"T:A\x1b", 2.0f}, {"T:ABC", 3.0f}});
  const std::vector<SiteRow> rows = ReadSiteTable(vlYahoo, table, kClock);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].symbol, "T:ABC");
}

struct CurrencyCase {
  std::string symbol;
  std::optional<std::string> currency;
};

TEST(QuoteSchema, TheCurrencyFollowsTheExchangeOfTheHostSymbol) {
  const std::vector<CurrencyCase> cases = {
      {"T:ABC", "CAD"},  {"A:CRB", "CAD"},      {"M:LVQ", "CAD"}, {"V:CDM", "CAD"},
      {"Q:ABCD", "USD"}, {"Z:AB", "USD"},       {"I:$INDU", {}},  {"T:TI0000", {}},
      {"V:VI0000", {}},  {"Q:$@CCO", {}},       {"Q:$NDX", {}},   {"MPCGX", {}},
      {"X:ABC", {}},     {"T:ABC.PR.A", "CAD"},
  };
  for (const CurrencyCase& test : cases)
    EXPECT_EQ(CurrencyOf(test.symbol), test.currency) << test.symbol;
}

TEST(QuoteSchema, TheSchemaTableHasTheCommonColumnsAndNullForMissing) {
  Quote quote;
  quote.symbol = "T:ABC";
  quote.site = "canoe";
  quote.last = 14.36;
  quote.volume = 72800;
  quote.currency = "CAD";
  Quote traded = quote;
  traded.lastTraded = MarketMoment{{2026, 12, 17}, TimeOfDay{23, 50, 0}, -5 * 3600};
  const Variant table = SchemaTable({quote, traded});
  const SafeArray& cells = table.AsArray();
  ASSERT_EQ(cells.UpperBound(1), 15);
  ASSERT_EQ(cells.UpperBound(2), 2);
  for (std::int32_t f = 1; f <= 15; ++f)
    EXPECT_EQ(cells.At(f, 0).AsString(), kSchemaFields[f - 1]);
  EXPECT_EQ(cells.At(1, 1), Variant("T:ABC"));
  EXPECT_EQ(cells.At(2, 1), Variant("canoe"));
  EXPECT_EQ(cells.At(3, 1), Variant(14.36));
  EXPECT_TRUE(cells.At(4, 1).IsNull());
  EXPECT_EQ(cells.At(13, 1), Variant(72800.0));
  EXPECT_TRUE(cells.At(14, 1).IsNull());
  EXPECT_EQ(cells.At(15, 1), Variant("CAD"));
  EXPECT_EQ(cells.At(14, 2), Variant("2026-12-17T23:50:00-05:00"));
}

}  // namespace
}  // namespace korvane
