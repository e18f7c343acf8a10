#include "demo/quote_model.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/pseudo_random.h"

namespace korvane::demo {
namespace {

enum Stream : std::uint64_t {
  kDailyStream = 1,
  kGapStream,
  kMinuteStream,
  kVolumeStream,
  kTradeStream,
  kSpreadStream,
  kSizeStream,
  kNewsStream,
};

// The daily level is a moving sum over this many days: it wanders like a
// random walk from day to day but never drifts far from the base price.
constexpr int kLevelWindow = 60;
constexpr int kYearDays = 250;
constexpr std::int64_t kBoardLot = 100;
// A dormant listing last traded this many days ago.
constexpr int kDormantDays = 4;
constexpr int kDormantMinute = 14 * 60 + 38;

double OnGrid(double price, PriceStyle style) {
  const double tick = TickSize(style);
  return std::max(tick, std::round(price / tick) * tick);
}

class PricePath {
 public:
  explicit PricePath(const Security& security)
      : security_(security), seed_(SeedOf(security.hostSymbol)) {}

  // Log level of the close of day d.
  double Level(std::int64_t day) const {
    double sum = 0;
    for (int j = 0; j < kLevelWindow; ++j)
      sum += Normal(seed_, kDailyStream, day - j);
    return sum * DailyScale();
  }

  double Close(std::int64_t day) const {
    return OnGrid(security_.basePrice * std::exp(Level(day)), security_.style);
  }

  // Closes of the kYearDays days before `day`, oldest first.
  std::vector<double> YearOfCloses(std::int64_t day) const {
    std::vector<double> closes;
    closes.reserve(kYearDays);
    const std::int64_t first = day - kYearDays;
    double sum = Level(first) / DailyScale();
    closes.push_back(OnGrid(security_.basePrice * std::exp(sum * DailyScale()), security_.style));
    for (std::int64_t d = first + 1; d < day; ++d) {
      sum += Normal(seed_, kDailyStream, d) - Normal(seed_, kDailyStream, d - kLevelWindow);
      closes.push_back(OnGrid(security_.basePrice * std::exp(sum * DailyScale()), security_.style));
    }
    return closes;
  }

  // Log offsets from the previous close for minutes 0 to `minute` of `day`:
  // a bridge from the opening gap to the day's closing level, with a walk of
  // one step a minute laid over it.
  std::vector<double> Intraday(std::int64_t day, int minute) const {
    const double vol = security_.dailyVolatility;
    const double stepScale = vol / std::sqrt(static_cast<double>(kMinutesPerDay));
    std::vector<double> walk(kMinutesPerDay + 1, 0.0);
    for (int i = 1; i <= kMinutesPerDay; ++i)
      walk[static_cast<std::size_t>(i)] =
          walk[static_cast<std::size_t>(i - 1)] +
          Normal(seed_, kMinuteStream, day * kMinutesPerDay + i) * stepScale;
    const double gap = Normal(seed_, kGapStream, day) * vol * 0.25;
    const double target = Level(day) - Level(day - 1);
    const double walkEnd = walk.back();
    std::vector<double> offsets;
    offsets.reserve(static_cast<std::size_t>(minute) + 1);
    for (int k = 0; k <= minute; ++k) {
      const double share = static_cast<double>(k) / kMinutesPerDay;
      offsets.push_back(gap + share * (target - gap) + walk[static_cast<std::size_t>(k)] -
                        share * walkEnd);
    }
    return offsets;
  }

  std::uint64_t Seed() const { return seed_; }

 private:
  double DailyScale() const { return security_.dailyVolatility / std::sqrt(2.0); }

  const Security& security_;
  std::uint64_t seed_;
};

void AddYearRange(const std::vector<double>& closes, Quote& quote) {
  quote.yearHigh = *std::max_element(closes.begin(), closes.end());
  quote.yearLow = *std::min_element(closes.begin(), closes.end());
  if (quote.tradedToday) {
    quote.yearHigh = std::max(quote.yearHigh, quote.high);
    quote.yearLow = std::min(quote.yearLow, quote.low);
  }
  quote.yearHigh = std::max(quote.yearHigh, quote.last);
  quote.yearLow = std::min(quote.yearLow, quote.last);
}

// Trading through the day: prices, the running high and low, and the
// volume, trades and value that the minutes so far add up to.
void Trade(const Security& security, const PricePath& path, MarketTime now, Quote& quote) {
  const std::vector<double> offsets = path.Intraday(now.dayNumber, now.minuteOfDay);
  const double lotsPerMinute =
      static_cast<double>(security.dailyVolume) / kMinutesPerDay / kBoardLot;
  quote.tradedToday = true;
  quote.high = 0;
  quote.low = 0;
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const double price = OnGrid(quote.previousClose * std::exp(offsets[k]), security.style);
    if (k == 0) quote.open = quote.high = quote.low = price;
    quote.high = std::max(quote.high, price);
    quote.low = std::min(quote.low, price);
    quote.last = price;
    if (security.kind != SecurityKind::kStock) continue;
    const std::int64_t index = now.dayNumber * kMinutesPerDay + static_cast<std::int64_t>(k);
    const auto lots = std::max<std::int64_t>(
        1, std::llround(2 * lotsPerMinute * Uniform(path.Seed(), kVolumeStream, index)));
    quote.volume += lots * kBoardLot;
    quote.trades +=
        1 + lots / (2 + static_cast<std::int64_t>(Noise(path.Seed(), kTradeStream, index) % 6));
    quote.dollarVolume += static_cast<double>(lots * kBoardLot) * price;
  }
  quote.lastTrade = now;
}

void PlaceOrders(const Security& security, std::uint64_t seed, MarketTime now, Quote& quote) {
  const double tick = TickSize(security.style);
  const std::int64_t index = now.dayNumber * kMinutesPerDay + now.minuteOfDay;
  const std::uint64_t spread = Noise(seed, kSpreadStream, index);
  const std::uint64_t sizes = Noise(seed, kSizeStream, index);
  quote.hasOrders = true;
  quote.bid = std::max(tick, quote.last - static_cast<double>(spread % 2) * tick);
  quote.ask = quote.last + static_cast<double>(1 + (spread >> 8) % 2) * tick;
  quote.bidSize = kBoardLot * static_cast<std::int64_t>(1 + sizes % 50);
  quote.askSize = kBoardLot * static_cast<std::int64_t>(1 + (sizes >> 16) % 50);
}

}  // namespace

Quote QuoteAt(const Security& security, std::int64_t unixSeconds) {
  const MarketTime now = MarketTimeAt(unixSeconds);
  const PricePath path(security);
  Quote quote;
  switch (security.kind) {
    case SecurityKind::kDormant:
      quote.previousClose = quote.last = OnGrid(security.basePrice, security.style);
      quote.lastTrade = {now.dayNumber - kDormantDays, kDormantMinute};
      quote.yearHigh = OnGrid(security.basePrice * 1.6, security.style);
      quote.yearLow = OnGrid(security.basePrice * 0.6, security.style);
      return quote;
    case SecurityKind::kFund:
      // A fund is priced once a day, after the close.
      quote.previousClose = path.Close(now.dayNumber - 2);
      quote.last = path.Close(now.dayNumber - 1);
      quote.lastTrade = {now.dayNumber - 1, kMinutesPerDay - 1};
      AddYearRange(path.YearOfCloses(now.dayNumber), quote);
      return quote;
    case SecurityKind::kIndex:
    case SecurityKind::kStock:
      break;
  }
  quote.previousClose = path.Close(now.dayNumber - 1);
  Trade(security, path, now, quote);
  if (security.kind == SecurityKind::kStock) {
    PlaceOrders(security, path.Seed(), now, quote);
    quote.hasNews = Uniform(path.Seed(), kNewsStream, now.dayNumber) < 0.25;
  }
  AddYearRange(path.YearOfCloses(now.dayNumber), quote);
  return quote;
}

std::optional<double> PriceEarningsRatio(const Security& security, const Quote& quote) {
  if (security.earnings <= 0) return std::nullopt;
  return quote.last / security.earnings;
}

std::optional<double> DividendYield(const Security& security, const Quote& quote) {
  if (security.dividend <= 0 || quote.last <= 0) return std::nullopt;
  return security.dividend / quote.last * 100;
}

// Quarterly, on the security's day of the month, in the months of the
// quarter that its day number picks.
std::optional<MarketDate> LastExDividendDate(const Security& security, std::int64_t dayNumber) {
  if (security.dividend <= 0 || security.exDividendDay <= 0) return std::nullopt;
  const int firstMonth = 1 + security.exDividendDay % 3;
  const MarketDate today = DateOfDay(dayNumber);
  int year = today.year;
  int month = today.month;
  const auto inCycle = [&](int m) { return (m - firstMonth + 12) % 3 == 0; };
  if (!inCycle(month) || today.day < security.exDividendDay) {
    do {
      if (--month == 0) {
        month = 12;
        --year;
      }
    } while (!inCycle(month));
  }
  return MarketDate{year, month, security.exDividendDay};
}

}  // namespace korvane::demo
