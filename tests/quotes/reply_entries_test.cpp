// From a site's reply to price entries, as a run goes: the processor's
// table, the common columns, the entries of both formats. A reply cannot
// write into the books: whatever it holds, each entry is one well-formed
// line, and a trade time that does not read writes none.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/glib_time_zone.h"
#include "quotes/price_db.h"
#include "quotes/quote_schema.h"
#include "server/shared_state.h"
#include "sites/site_table.h"
#include "sites/yahoo.h"
#include "support/files.h"
#include "support/price_grammar.h"
#include "support/quote_table.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;

// 15:00 Eastern on Wednesday 16 December 2026.
const MarketClock kClock(LoadTimeZone, 1797379200 + 20 * 3600);

std::vector<Quote> QuotesOfYahooReply(const std::string& fixture) {
  ResetSharedState();
  QYahoo yahoo;
  testing_support::ProcessOneReply(yahoo, testing_support::Fixture(fixture));
  std::vector<Quote> quotes;
  for (SiteRow& row : ReadSiteTable(vlYahoo, gQuotes, kClock)) {
    row.quote.currency = CurrencyOf(row.quote.symbol);
    quotes.push_back(std::move(row.quote));
  }
  ResetSharedState();
  return quotes;
}

struct ReplyCase {
  const char* fixture;
  std::vector<std::string> unread;  // symbols whose trade time does not read
};

// A line break inside the date's quotes (Yahoo's lines end at CR LF, so a
// lone LF stays in the field), an escape, a NUL or a DEL in the time, a
// date the calendar lacks: each leaves LastTraded empty and writes no
// entry; the one good line of each reply writes its entry.
TEST(ReplyEntries, ATradeTimeTheSiteSpoiledWritesNoEntryAndEveryLineIsOneEntry) {
  const std::vector<ReplyCase> cases = {
      {"yahoo/trade_time_with_control_characters.csv", {"T:S1", "T:S2", "T:S3", "T:S4"}},
      {"yahoo/impossible_trade_date.csv", {"T:S1"}},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::vector<Quote> quotes = QuotesOfYahooReply(c.fixture);
    ASSERT_EQ(quotes.size(), c.unread.size() + 1);
    std::vector<SymbolProblem> problems;
    for (const Quote& quote : quotes) {
      if (quote.symbol == "T:S5") {
        ASSERT_TRUE(quote.lastTraded);
        EXPECT_EQ(IsoText(*quote.lastTraded), "2026-12-16T12:35:00-05:00");
        continue;
      }
      EXPECT_FALSE(quote.lastTraded) << quote.symbol;
      EXPECT_TRUE(quote.lastTradedUnread) << quote.symbol;
      problems.push_back({quote.symbol, "the site's trade date is not a date"});
    }
    const Variant schema = SchemaTable(quotes);
    for (std::int32_t r = 1; r <= schema.AsArray().UpperBound(2); ++r) {
      const Variant& traded = schema.AsArray().At(14, r);
      EXPECT_TRUE(traded.IsNull() || traded.AsString() == "2026-12-16T12:35:00-05:00");
    }
    const PriceEntries ledger = WritePriceEntries(quotes, PriceFormat::kLedger, {}, kClock);
    EXPECT_EQ(ledger.Text(), "P 2026-12-16 12:35:00 \"S5\" 12.375 CAD\n");
    EXPECT_EQ(ledger.problems, problems);
    const PriceEntries beancount = WritePriceEntries(quotes, PriceFormat::kBeancount, {}, kClock);
    EXPECT_EQ(beancount.Text(), "2026-12-16 price S5 12.375 CAD\n");
    EXPECT_EQ(beancount.problems, problems);
    for (const PriceLine& line : ledger.lines)
      EXPECT_TRUE(testing_support::IsLedgerPriceLine(line.text)) << line.text;
    for (const PriceLine& line : beancount.lines)
      EXPECT_TRUE(testing_support::IsBeancountPriceLine(line.text)) << line.text;
  }
}

}  // namespace
}  // namespace korvane
