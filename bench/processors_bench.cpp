// How fast each site processor turns a reply into the quote table: the work
// the server does for every batch it fetches. The replies come from the demo
// site's own page writers, at a batch's size (1x) and at ten and a hundred
// times that, so that a cost growing faster than the reply shows up.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demo/canoe_page.h"
#include "demo/quote_model.h"
#include "demo/site_symbols.h"
#include "demo/stockwatch_page.h"
#include "demo/universe.h"
#include "demo/yahoo_reply.h"
#include "server/shared_state.h"
#include "sites/canoe.h"
#include "sites/site_table.h"
#include "sites/stockwatch.h"
#include "sites/yahoo.h"
#include "support/no_pages.h"

namespace korvane {
namespace {

// A weekday afternoon, while the markets are open.
constexpr std::int64_t kNow = 1797447600;  // 2026-12-16 19:00 UTC

using testing_support::NoPages;

const demo::Security& SecurityNumber(std::size_t i) {
  const auto universe = demo::Universe();
  return universe[i % universe.size()];
}

// `lines` Yahoo lines over the whole universe, with now and then a symbol the
// site does not know and one it says has changed.
std::string YahooReplyOf(std::size_t lines) {
  std::vector<std::string> symbols;
  for (std::size_t i = 0; i < lines; ++i) {
    if (i % 50 == 49) {
      symbols.push_back("NOSUCH" + std::to_string(i));
    } else {
      symbols.push_back(demo::YahooSymbol(SecurityNumber(i)));
    }
  }
  return demo::YahooReply(symbols, kNow);
}

std::string StockwatchPageOf(std::size_t quotes, demo::StockwatchLayout layout) {
  std::vector<demo::StockwatchQuote> rows;
  for (std::size_t i = 0; i < quotes; ++i) {
    const demo::Security& security = SecurityNumber(i);
    if (security.kind == demo::SecurityKind::kFund) continue;  // Stockwatch lists no funds
    rows.push_back({&security, demo::QuoteAt(security, kNow)});
  }
  return demo::StockwatchPage(rows, layout, false, demo::MarketTimeAt(kNow));
}

std::vector<std::string> CanoePagesOf(std::size_t pages) {
  std::vector<std::string> replies;
  for (std::size_t i = 0; replies.size() < pages; ++i) {
    const std::string symbol = demo::CanoeSymbol(SecurityNumber(i).hostSymbol);
    if (!symbol.empty()) replies.push_back(demo::CanoePageFor(symbol, kNow));
  }
  return replies;
}

std::int64_t TotalSize(const std::vector<std::string>& replies) {
  std::int64_t size = 0;
  for (const std::string& reply : replies)
    size += static_cast<std::int64_t>(reply.size());
  return size;
}

// Runs the processor over every reply in turn, as a run hands them over;
// the copy of each reply is part of the work, as it is in the server.
template <typename Processor, typename... Args>
void RunProcessor(benchmark::State& state, const std::vector<std::string>& replies, Args&... args) {
  ResetSharedState();
  Processor processor(args...);
  for (auto _ : state) {
    for (const std::string& reply : replies) {
      gQuotes = Variant::Null();
      std::string copy = reply;
      processor.ProcessQuotes(copy);
      benchmark::DoNotOptimize(gQuotes);
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalSize(replies));
  state.counters["reply_bytes"] = static_cast<double>(TotalSize(replies));
}

// Arguments: the size factor (1, 10, 100).
void BM_Yahoo(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0)) * WebSiteOf(vlYahoo).batchSize;
  RunProcessor<QYahoo>(state, {YahooReplyOf(lines)});
}
BENCHMARK(BM_Yahoo)->Arg(1)->Arg(10)->Arg(100);

// The 1 MiB reply of the memory figures: 7,544 lines.
void BM_YahooOneMebibyte(benchmark::State& state) {
  RunProcessor<QYahoo>(state, {YahooReplyOf(7544)});
}
BENCHMARK(BM_YahooOneMebibyte);

void BM_StockwatchBasic(benchmark::State& state) {
  NoPages pages;
  const auto quotes = static_cast<std::size_t>(state.range(0)) * WebSiteOf(vlStockwatch).batchSize;
  RunProcessor<QStockwatch>(state, {StockwatchPageOf(quotes, demo::StockwatchLayout::kBasic)},
                            pages);
}
BENCHMARK(BM_StockwatchBasic)->Arg(1)->Arg(10)->Arg(100);

void BM_StockwatchTradeTime(benchmark::State& state) {
  NoPages pages;
  const auto quotes = static_cast<std::size_t>(state.range(0)) * WebSiteOf(vlStockwatch).batchSize;
  RunProcessor<QStockwatch>(state, {StockwatchPageOf(quotes, demo::StockwatchLayout::kTradeTime)},
                            pages);
}
BENCHMARK(BM_StockwatchTradeTime)->Arg(1)->Arg(10)->Arg(100);

// Canoe answers one symbol per request, so ten times the input is ten pages.
void BM_Canoe(benchmark::State& state) {
  RunProcessor<QCanoe>(state, CanoePagesOf(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_Canoe)->Arg(1)->Arg(10)->Arg(100);

}  // namespace
}  // namespace korvane
