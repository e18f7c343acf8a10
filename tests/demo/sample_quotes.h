/*
 * Supplies fixed listings and matching quotes from which the page and reply tests work out their
 * expected text by hand. Each Security constant belongs with the quote function written for it,
 * and both take their day and time from the constants at the top. The quote functions return a new
 * value on each call, so a test may alter its own. Changing a number here changes the expected
 * text in the tests that use it.
 */
#pragma once

// Hand-made securities and quotes with round numbers, so that the expected
// pages can be written out in full.

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::demo::testing {

// 2026-12-16 16:05 in market time (21:05 UTC).
inline constexpr std::int64_t kSampleTime = 1797455100;
// Counts days from 1970-01-01: 20803 * 86400 is 1797379200, and the 75900 seconds left over in
// kSampleTime are 21:05 UTC. The three constants describe one moment and must be changed together.
inline constexpr std::int64_t kSampleDay = 20803;
inline constexpr int kSampleMinute = 16 * 60 + 5;

// The 0.50 is the earnings figure and the 0.40 the dividend. With a last price of 10.25 they give
// 10.25 / 0.50 = 20.50 and 0.40 / 10.25 = 3.90%.
inline constexpr Security kSampleStock{"T:ABC",
                                       "Abc Test Corp.",
                                       Exchange::kToronto,
                                       SecurityKind::kStock,
                                       PriceStyle::kCents,
                                       10.0,
                                       0.02,
                                       100000,
                                       0.50,
                                       0.40,
                                       15,
                                       {}};

// Earnings and dividend of zero make all four company figures N/A in the Yahoo reply.
inline constexpr Security kSampleSixteenths{"Z:AB",
                                            "Ab Test Co.",
                                            Exchange::kNyse,
                                            SecurityKind::kStock,
                                            PriceStyle::kSixteenths,
                                            13.0,
                                            0.02,
                                            100000,
                                            0,
                                            0,
                                            0,
                                            {}};

// The last field is the name used on Yahoo, because the host symbol alone gives none for an index.
inline constexpr Security kSampleIndex{"I:$INDU",
                                       "Test Average",
                                       Exchange::kIndexGroup,
                                       SecurityKind::kIndex,
                                       PriceStyle::kCents,
                                       10000.0,
                                       0.01,
                                       0,
                                       0,
                                       0,
                                       0,
                                       "^DJI"};

// A loss is still printed as earnings of -0.01, but it gives no price/earnings ratio.
inline constexpr Security kSampleDormant{"V:XYZ",
                                         "Xyz Test Ltd.",
                                         Exchange::kVancouver,
                                         SecurityKind::kDormant,
                                         PriceStyle::kHalfCents,
                                         0.5,
                                         0,
                                         0,
                                         -0.01,
                                         0,
                                         0,
                                         {}};

inline Quote SampleStockQuote() {
  Quote quote;
  quote.previousClose = 10.00;
  quote.last = 10.25;
  quote.tradedToday = true;
  quote.open = 10.05;
  quote.high = 10.30;
  quote.low = 9.95;
  quote.hasOrders = true;
  quote.bid = 10.24;
  quote.ask = 10.26;
  quote.bidSize = 500;
  quote.askSize = 300;
  quote.volume = 12345;
  quote.trades = 17;
  quote.dollarVolume = 126000;
  quote.yearHigh = 12.50;
  quote.yearLow = 8.75;
  quote.lastTrade = {kSampleDay, kSampleMinute};
  quote.hasNews = true;
  return quote;
}

// Sizes, volume, trade time and news carry over from the stock quote. The prices set here are
// multiples of 1/16, which a double holds exactly: 12.3125 is 12-5/16. The change is 12.375 -
// 13.75 = -1-3/8, or -10.00%.
inline Quote SampleSixteenthsQuote() {
  Quote quote = SampleStockQuote();
  quote.previousClose = 13.75;
  quote.last = 12.375;
  quote.open = 13.5;
  quote.high = 13.75;
  quote.low = 12.25;
  quote.bid = 12.3125;
  quote.ask = 12.4375;
  quote.yearHigh = 20;
  // Below one, so that a fraction without a whole part is covered too.
  quote.yearLow = 0.5;
  return quote;
}

inline Quote SampleIndexQuote() {
  Quote quote;
  quote.previousClose = 10000.00;
  quote.last = 10050.00;
  quote.tradedToday = true;
  quote.open = 10010.00;
  quote.high = 10060.50;
  quote.low = 9990.25;
  quote.yearHigh = 11000.00;
  quote.yearLow = 9000.00;
  quote.lastTrade = {kSampleDay, kSampleMinute};
  return quote;
}

// The open, high and low are not set, as there was no trade on the sample day, and the expected
// pages leave the day range out.
inline Quote SampleDormantQuote() {
  Quote quote;
  quote.previousClose = 0.5;
  quote.last = 0.5;
  quote.yearHigh = 0.8;
  quote.yearLow = 0.3;
  quote.lastTrade = {kSampleDay - 4, 14 * 60 + 38};
  return quote;
}

}  // namespace korvane::demo::testing
