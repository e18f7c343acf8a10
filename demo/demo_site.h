#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "demo/http_server.h"
#include "demo/rate_limit.h"
#include "demo/site_symbols.h"
#include "demo/stockwatch_page.h"

namespace korvane::demo {

// Which Stockwatch layout a quote page gets when the request does not name
// one with "layout=basic" or "layout=trade".
enum class LayoutChoice {
  kBasic,
  kTradeTime,
  kAlternate,  // basic in even minutes, trade-time in odd ones
};

struct DemoSiteOptions {
  // Seconds since the Unix epoch; the wall clock when empty.
  std::function<std::int64_t()> clock;
  LayoutChoice layout = LayoutChoice::kAlternate;
  // The key the /api/ services want; without one they answer every request
  // with an error that says how to start the site.
  std::string apiKey;
  // How often the /api/ services may be asked; none by default.
  RateLimit rateLimit;
  // Seconds on a clock that never goes back, for the rate limit; the
  // steady clock when empty.
  std::function<double()> steadyClock;
};

// Options with a market clock of the caller's and a layout, the rest as
// they stand.
inline DemoSiteOptions OptionsAt(std::function<std::int64_t()> clock,
                                 LayoutChoice layout = LayoutChoice::kAlternate) {
  DemoSiteOptions options;
  options.clock = std::move(clock);
  options.layout = layout;
  return options;
}

// The three quote sites in one, routed by path whatever the host: it answers
// requests made to it directly and requests that a client sends to it as its
// HTTP proxy alike.
//
//   /d/quotes.cvs?f=...&s=SYM+SYM     Yahoo
//   /fq/canoe/quote?...&symbols=SYM   Canoe
//   /sw/quote.dbm?symbol=T:ABC+...    Canada-Stockwatch (at most 10 symbols)
//   /sw/qqidx.dbm?                    the Stockwatch index chart page
//   /api/v1/quotes?symbols=A,B        JSON quotes, keyed and rate-limited
//   /api/v1/quote/A                   JSON quote of one symbol
//   /api/v1/quotes.csv?symbols=A,B    CSV quotes with a header line
//
// Every other path is 404. Safe to call from several threads at once.
class DemoSite {
 public:
  explicit DemoSite(DemoSiteOptions options = {});

  HttpResponse Handle(const HttpRequest& request);

 private:
  HttpResponse Yahoo(const std::map<std::string, std::string>& params, std::int64_t now);
  HttpResponse Canoe(const std::map<std::string, std::string>& params, std::int64_t now);
  HttpResponse Stockwatch(const std::map<std::string, std::string>& params, std::int64_t now);
  HttpResponse Api(const HttpRequest& request, const std::string& path,
                   const std::map<std::string, std::string>& params, std::int64_t now);
  std::optional<HttpResponse> Misbehave(Site site, const std::vector<std::string>& symbols);
  bool StillPreparing(Site site, const std::vector<std::string>& symbols);
  StockwatchLayout LayoutFor(const std::map<std::string, std::string>& params,
                             std::int64_t now) const;
  std::int64_t Now() const;

  DemoSiteOptions options_;
  RateLimiter limiter_;
  std::mutex mutex_;
  std::map<std::string, int> requestsOfBatch_;  // for the not-ready symbols
};

inline constexpr int kStockwatchMaxSymbols = 10;

}  // namespace korvane::demo
