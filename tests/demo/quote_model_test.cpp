#include "demo/quote_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sample_quotes.h"

namespace korvane::demo {
namespace {

using testing::kSampleTime;

bool Same(const Quote& a, const Quote& b) {
  return a.previousClose == b.previousClose && a.last == b.last && a.open == b.open &&
         a.high == b.high && a.low == b.low && a.bid == b.bid && a.ask == b.ask &&
         a.bidSize == b.bidSize && a.askSize == b.askSize && a.volume == b.volume &&
         a.trades == b.trades && a.dollarVolume == b.dollarVolume && a.yearHigh == b.yearHigh &&
         a.yearLow == b.yearLow && a.lastTrade.dayNumber == b.lastTrade.dayNumber &&
         a.lastTrade.minuteOfDay == b.lastTrade.minuteOfDay && a.hasNews == b.hasNews;
}

bool OnGrid(double price, PriceStyle style) {
  const double ticks = price / TickSize(style);
  return std::fabs(ticks - std::round(ticks)) < 1e-6;
}

TEST(QuoteModel, RequestsInTheSameMinuteSeeTheSameQuote) {
  for (const Security& security : Universe())
    EXPECT_TRUE(Same(QuoteAt(security, kSampleTime), QuoteAt(security, kSampleTime + 59)))
        << security.hostSymbol;
}

TEST(QuoteModel, TradedVolumeGrowsEveryMinute) {
  for (const Security& security : Universe()) {
    if (security.kind != SecurityKind::kStock) continue;
    const Quote now = QuoteAt(security, kSampleTime);
    const Quote next = QuoteAt(security, kSampleTime + 60);
    EXPECT_GT(next.volume, now.volume) << security.hostSymbol;
    EXPECT_GT(next.trades, now.trades) << security.hostSymbol;
    EXPECT_EQ(next.lastTrade.minuteOfDay, now.lastTrade.minuteOfDay + 1);
  }
}

TEST(QuoteModel, MostPricesMoveWithinTenMinutes) {
  int moving = 0;
  int trading = 0;
  for (const Security& security : Universe()) {
    if (security.kind != SecurityKind::kStock && security.kind != SecurityKind::kIndex) continue;
    ++trading;
    if (QuoteAt(security, kSampleTime).last != QuoteAt(security, kSampleTime + 600).last) ++moving;
  }
  EXPECT_GT(moving, trading / 2);
}

TEST(QuoteModel, MinuteToMinuteMovesAreSmall) {
  for (const Security& security : Universe()) {
    for (std::int64_t minute = 0; minute < 24 * 60; minute += 97) {
      const std::int64_t at = kSampleTime + minute * 60;
      const double before = QuoteAt(security, at).last;
      const double after = QuoteAt(security, at + 60).last;
      // A tick can be a large share of a penny stock's price.
      const double allowed = std::max(0.02 * before, 2 * TickSize(security.style) + 1e-9);
      EXPECT_LE(std::fabs(after - before), allowed) << security.hostSymbol << " at " << at;
    }
  }
}

TEST(QuoteModel, PricesStayNearTheirBaseOverAYear) {
  for (const Security& security : Universe()) {
    for (int day = 0; day < 365; day += 7) {
      const double last = QuoteAt(security, kSampleTime + day * 86400).last;
      EXPECT_GT(last, security.basePrice / 3) << security.hostSymbol;
      EXPECT_LT(last, security.basePrice * 3) << security.hostSymbol;
    }
  }
}

TEST(QuoteModel, QuoteIsConsistentInItself) {
  for (const Security& security : Universe()) {
    const Quote quote = QuoteAt(security, kSampleTime);
    const PriceStyle style = security.style;
    EXPECT_TRUE(OnGrid(quote.last, style)) << security.hostSymbol;
    EXPECT_TRUE(OnGrid(quote.previousClose, style)) << security.hostSymbol;
    EXPECT_LE(quote.yearLow, quote.last);
    EXPECT_GE(quote.yearHigh, quote.last);
    if (quote.tradedToday) {
      EXPECT_TRUE(OnGrid(quote.open, style) && OnGrid(quote.high, style) &&
                  OnGrid(quote.low, style))
          << security.hostSymbol;
      EXPECT_LE(quote.low, quote.last);
      EXPECT_LE(quote.low, quote.open);
      EXPECT_GE(quote.high, quote.last);
      EXPECT_GE(quote.high, quote.open);
      EXPECT_LE(quote.yearLow, quote.low);
      EXPECT_GE(quote.yearHigh, quote.high);
    }
    if (quote.hasOrders) {
      EXPECT_TRUE(OnGrid(quote.bid, style) && OnGrid(quote.ask, style)) << security.hostSymbol;
      EXPECT_LE(quote.bid, quote.last);
      EXPECT_LT(quote.last, quote.ask);
      EXPECT_GT(quote.bidSize, 0);
      EXPECT_GT(quote.askSize, 0);
    }
  }
}

TEST(QuoteModel, EachKindTradesItsOwnWay) {
  for (const Security& security : Universe()) {
    const Quote quote = QuoteAt(security, kSampleTime);
    const MarketTime now = MarketTimeAt(kSampleTime);
    switch (security.kind) {
      case SecurityKind::kStock:
        EXPECT_TRUE(quote.tradedToday && quote.hasOrders && quote.volume > 0);
        EXPECT_EQ(quote.lastTrade.dayNumber, now.dayNumber);
        break;
      case SecurityKind::kIndex:
        EXPECT_TRUE(quote.tradedToday);
        EXPECT_FALSE(quote.hasOrders);
        EXPECT_EQ(quote.volume, 0);
        break;
      case SecurityKind::kFund:
        EXPECT_FALSE(quote.tradedToday || quote.hasOrders);
        EXPECT_EQ(quote.lastTrade.dayNumber, now.dayNumber - 1);
        break;
      case SecurityKind::kDormant:
        EXPECT_FALSE(quote.tradedToday || quote.hasOrders);
        EXPECT_EQ(quote.last, quote.previousClose);
        EXPECT_EQ(quote.volume, 0);
        EXPECT_LT(quote.lastTrade.dayNumber, now.dayNumber);
        break;
    }
  }
}

TEST(QuoteModel, FundIsPricedOnceADay) {
  for (const Security& security : Universe()) {
    if (security.kind != SecurityKind::kFund) continue;
    EXPECT_EQ(QuoteAt(security, kSampleTime).last, QuoteAt(security, kSampleTime + 3600).last);
  }
}

TEST(QuoteModel, DerivedCompanyFigures) {
  const Quote quote = testing::SampleStockQuote();
  EXPECT_DOUBLE_EQ(*PriceEarningsRatio(testing::kSampleStock, quote), 20.5);
  EXPECT_NEAR(*DividendYield(testing::kSampleStock, quote), 3.902, 0.001);
  EXPECT_FALSE(PriceEarningsRatio(testing::kSampleDormant, quote).has_value());
  EXPECT_FALSE(DividendYield(testing::kSampleIndex, quote).has_value());
}

struct ExDividendCase {
  int exDividendDay;
  std::int64_t dayNumber;
  const char* expected;
};

TEST(QuoteModel, ExDividendDateIsTheLastQuarterlyDate) {
  // Day 15 pays in January, April, July and October; day 16 in February, May,
  // August and November; day 14 in March, June, September and December.
  const ExDividendCase cases[] = {
      {15, testing::kSampleDay, "Oct 15"},
      {16, testing::kSampleDay, "Nov 16"},
      {14, testing::kSampleDay, "Dec 14"},
      {17, testing::kSampleDay, "Sep 17"},
      {15, 20454, "Oct 15"},  // 2026-01-01 reaches back into 2025
  };
  for (const ExDividendCase& c : cases) {
    Security security = testing::kSampleStock;
    security.exDividendDay = c.exDividendDay;
    const auto date = LastExDividendDate(security, c.dayNumber);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(ShortDate(*date), c.expected) << c.exDividendDay;
  }
  EXPECT_FALSE(LastExDividendDate(testing::kSampleIndex, testing::kSampleDay).has_value());
}

}  // namespace
}  // namespace korvane::demo
