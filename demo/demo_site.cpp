#include "demo/demo_site.h"

#include <array>
#include <chrono>

#include "demo/api_quotes.h"
#include "demo/canoe_page.h"
#include "demo/market_clock.h"
#include "demo/query.h"
#include "demo/special_replies.h"
#include "demo/yahoo_reply.h"

namespace korvane::demo {
namespace {

// When a batch holds several page-level symbols, the first of this list wins.
struct PageFault {
  Misbehaviour behaviour;
  HttpResponse (*reply)();
};

constexpr std::array kPageFaults = {
    PageFault{Misbehaviour::kHangUp, HangUp},
    PageFault{Misbehaviour::kEmptyReply, EmptyReply},
    PageFault{Misbehaviour::kProxyError, ProxyErrorReply},
    PageFault{Misbehaviour::kUnavailable, UnavailableReply},
    PageFault{Misbehaviour::kNeverReady, NotReadyReply},
};

bool Holds(Site site, const std::vector<std::string>& symbols, Misbehaviour behaviour) {
  for (const std::string& symbol : symbols) {
    const Listing listing = Lookup(site, symbol);
    if (listing.special && listing.special->behaviour == behaviour) return true;
  }
  return false;
}

std::string Param(const std::map<std::string, std::string>& params, const std::string& key) {
  const auto found = params.find(key);
  return found == params.end() ? std::string{} : found->second;
}

std::string BatchKey(Site site, const std::vector<std::string>& symbols) {
  std::string key = std::to_string(static_cast<int>(site));
  for (const std::string& symbol : symbols)
    key += "+" + symbol;
  return key;
}

HttpResponse Page(std::string contentType, std::string body) {
  HttpResponse page;
  page.contentType = std::move(contentType);
  page.body = std::move(body);
  return page;
}

constexpr std::string_view kApiPrefix = "/api/v1/";

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

HttpResponse JsonPage(int status, std::string reason, std::string body) {
  HttpResponse page;
  page.status = status;
  page.reason = std::move(reason);
  page.contentType = "application/json";
  page.body = std::move(body);
  return page;
}

}  // namespace

DemoSite::DemoSite(DemoSiteOptions options)
    : options_(std::move(options)),
      limiter_(options_.rateLimit, options_.steadyClock ? options_.steadyClock
                                                        : std::function<double()>(SteadySeconds)) {}

std::int64_t DemoSite::Now() const {
  return options_.clock ? options_.clock() : WallClockSeconds();
}

HttpResponse DemoSite::Handle(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "HEAD") return MethodNotAllowedReply();
  const RequestTarget target = ParseTarget(request.path);
  const std::int64_t now = Now();
  if (target.path == "/d/quotes.cvs") return Yahoo(target.params, now);
  if (target.path == "/fq/canoe/quote") return Canoe(target.params, now);
  if (target.path == "/sw/quote.dbm") return Stockwatch(target.params, now);
  if (target.path.starts_with(kApiPrefix)) return Api(request, target.path, target.params, now);
  if (target.path == "/sw/qqidx.dbm")
    return Page("text/html; charset=utf-8", StockwatchChartPage(now));
  return NotFoundReply(target.path);
}

HttpResponse DemoSite::Yahoo(const std::map<std::string, std::string>& params, std::int64_t now) {
  const std::vector<std::string> symbols = SplitSymbols(Param(params, "s"));
  if (auto fault = Misbehave(Site::kYahoo, symbols)) return *fault;
  return Page("text/csv; charset=utf-8", YahooReply(symbols, now));
}

// Canoe answers for one symbol; anything after a "+" is not looked at.
HttpResponse DemoSite::Canoe(const std::map<std::string, std::string>& params, std::int64_t now) {
  std::vector<std::string> symbols = SplitSymbols(Param(params, "symbols"));
  if (symbols.size() > 1) symbols.resize(1);
  if (auto fault = Misbehave(Site::kCanoe, symbols)) return *fault;
  const std::string symbol = symbols.empty() ? std::string{} : symbols.front();
  return Page("text/html; charset=utf-8", CanoePageFor(symbol, now));
}

// Unknown symbols get no row. A request for a single symbol also gets the
// company rows.
HttpResponse DemoSite::Stockwatch(const std::map<std::string, std::string>& params,
                                  std::int64_t now) {
  std::vector<std::string> symbols = SplitSymbols(Param(params, "symbol"));
  if (symbols.size() > kStockwatchMaxSymbols) symbols.resize(kStockwatchMaxSymbols);
  if (auto fault = Misbehave(Site::kStockwatch, symbols)) return *fault;
  std::vector<StockwatchQuote> quotes;
  for (const std::string& symbol : symbols) {
    const Listing listing = Lookup(Site::kStockwatch, symbol);
    if (listing.security) quotes.push_back({listing.security, QuoteAt(*listing.security, now)});
  }
  const bool withCompany = symbols.size() == 1 && quotes.size() == 1;
  return Page("text/html; charset=utf-8",
              StockwatchPage(quotes, LayoutFor(params, now), withCompany, MarketTimeAt(now)));
}

// The services of today's kind: a key in the query (apikey=) or in the
// X-Api-Key header, then the rate limit, then the reply. A wrong key gets
// the JSON error object with status 200, as several services send it.
HttpResponse DemoSite::Api(const HttpRequest& request, const std::string& path,
                           const std::map<std::string, std::string>& params, std::int64_t now) {
  const std::string_view service = std::string_view(path).substr(kApiPrefix.size());
  const bool csv = service == "quotes.csv";
  if (!csv && service != "quotes" && !service.starts_with("quote/")) return NotFoundReply(path);
  std::string key = Param(params, "apikey");
  if (const auto header = request.headers.find("x-api-key");
      key.empty() && header != request.headers.end())
    key = header->second;
  std::string refusal;
  if (options_.apiKey.empty()) {
    refusal = "This demo site was started without --api-key.";
  } else if (key.empty()) {
    refusal = "Missing API key.";
  } else if (key != options_.apiKey) {
    refusal = "Invalid API key.";
  }
  if (!refusal.empty()) {
    if (csv) return {401, "Unauthorized", "text/plain; charset=utf-8", refusal + "\n", false, {}};
    return JsonPage(200, "OK", JsonErrorReply(401, refusal));
  }
  if (const auto wait = limiter_.RetryAfter()) {
    HttpResponse busy = JsonPage(429, "Too Many Requests",
                                 JsonErrorReply(429, "Too many requests: wait and ask again."));
    busy.headers.emplace_back("Retry-After", std::to_string(*wait));
    return busy;
  }
  if (csv)
    return Page("text/csv; charset=utf-8",
                CsvReply(SplitSymbols(Param(params, "symbols"), ','), now));
  if (service == "quotes")
    return JsonPage(200, "OK", JsonBatchReply(SplitSymbols(Param(params, "symbols"), ','), now));
  const std::string symbol(service.substr(std::string_view("quote/").size()));
  std::string quote = JsonQuoteReply(symbol, now);
  if (quote.empty())
    return JsonPage(404, "Not Found", JsonErrorReply(404, "Unknown symbol: " + symbol));
  return JsonPage(200, "OK", std::move(quote));
}

std::optional<HttpResponse> DemoSite::Misbehave(Site site,
                                                const std::vector<std::string>& symbols) {
  for (const PageFault& fault : kPageFaults)
    if (Holds(site, symbols, fault.behaviour)) return fault.reply();
  if (Holds(site, symbols, Misbehaviour::kNotReady) && StillPreparing(site, symbols))
    return NotReadyReply();
  return std::nullopt;
}

// Counts the requests of each not-ready batch on this site object: the first
// kNotReadyRepeats get "Please wait...", the next one the page, and then the
// cycle starts again, so every download of the batch goes through the wait.
bool DemoSite::StillPreparing(Site site, const std::vector<std::string>& symbols) {
  std::lock_guard lock(mutex_);
  int& count = requestsOfBatch_[BatchKey(site, symbols)];
  const bool preparing = count < kNotReadyRepeats;
  count = preparing ? count + 1 : 0;
  return preparing;
}

StockwatchLayout DemoSite::LayoutFor(const std::map<std::string, std::string>& params,
                                     std::int64_t now) const {
  const std::string asked = Param(params, "layout");
  if (asked == "basic") return StockwatchLayout::kBasic;
  if (asked == "trade") return StockwatchLayout::kTradeTime;
  switch (options_.layout) {
    case LayoutChoice::kBasic:
      return StockwatchLayout::kBasic;
    case LayoutChoice::kTradeTime:
      return StockwatchLayout::kTradeTime;
    case LayoutChoice::kAlternate:
      break;
  }
  return MarketTimeAt(now).minuteOfDay % 2 == 0 ? StockwatchLayout::kBasic
                                                : StockwatchLayout::kTradeTime;
}

}  // namespace korvane::demo
