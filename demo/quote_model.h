#pragma once

#include <cstdint>
#include <optional>

#include "demo/market_clock.h"
#include "demo/universe.h"

namespace korvane::demo {

// One security's quote at one minute. Prices lie on the security's tick grid.
struct Quote {
  double previousClose = 0;
  double last = 0;
  bool tradedToday = false;  // when false, open, high and low mean nothing
  double open = 0;
  double high = 0;
  double low = 0;
  bool hasOrders = false;  // when false, bid, ask and their sizes mean nothing
  double bid = 0;
  double ask = 0;
  std::int64_t bidSize = 0;
  std::int64_t askSize = 0;
  std::int64_t volume = 0;  // shares today
  std::int64_t trades = 0;
  double dollarVolume = 0;
  double yearHigh = 0;
  double yearLow = 0;
  MarketTime lastTrade;  // when the last price was made
  bool hasNews = false;
};

// The quote is a pure function of the security and the minute: two requests
// in the same minute see the same numbers, the next minute moves on. Each
// day's close follows a slow random walk; within the day the price wanders
// from the open towards that close, one step a minute.
Quote QuoteAt(const Security& security, std::int64_t unixSeconds);

// Derived company figures; empty when they do not apply.
std::optional<double> PriceEarningsRatio(const Security& security, const Quote& quote);
std::optional<double> DividendYield(const Security& security, const Quote& quote);
std::optional<MarketDate> LastExDividendDate(const Security& security, std::int64_t dayNumber);

}  // namespace korvane::demo
