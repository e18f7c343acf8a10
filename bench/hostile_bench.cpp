// What replies built to be expensive cost: a Stockwatch page whose table
// would be the product of its headings and its lines, and list walks with a
// long separator whose occurrences overlap.

#include <benchmark/benchmark.h>

#include <string>

#include "ports/log.h"
#include "server/quote_table.h"
#include "server/shared_state.h"
#include "sites/stockwatch.h"
#include "support/no_pages.h"
#include "util/list_walk.h"

namespace korvane {
namespace {

using testing_support::NoPages;

void NoWarnings(std::string_view) {}

// 10 KB: 530 "Bid - Ask" headings (2,127 fields) over 3,000 lines; as
// tests/fixtures/stockwatch/many_bid_ask_headings.htm.
std::string ManyHeadingsPage() {
  std::string page = "<html><head><title>Quotes</title></head><body><table><tr><th>Sym-X";
  for (int i = 0; i < 530; ++i)
    page += "<th>Bid - Ask";
  page += "</tr><tr>" + std::string(3000, '\n') + "</table></body></html>\n";
  return page;
}

void BM_StockwatchPageOfManyHeadings(benchmark::State& state) {
  const WarningSink previous = SetWarningSink(&NoWarnings);
  ResetSharedState();
  NoPages pages;
  QStockwatch processor(pages);
  const std::string page = ManyHeadingsPage();
  for (auto _ : state) {
    gQuotes = Variant::Null();
    std::string reply = page;
    ProcessReply(processor, reply);
    benchmark::DoNotOptimize(gQuotes);
  }
  SetWarningSink(previous);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_StockwatchPageOfManyHeadings)->Unit(benchmark::kMillisecond);

// Every character of the text starts a separator: the walk's time per byte
// stays the same whatever the separator's length.
void BM_ListWalkLongSeparator(benchmark::State& state) {
  const std::string text(200000, 'a');
  const std::string separator(static_cast<std::size_t>(state.range(0)), 'a');
  for (auto _ : state) {
    ListWalk walk(text, separator);
    Pos position = 0;
    std::size_t tokens = 0;
    for (walk.Next(position); position != 0; walk.Next(position))
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ListWalkLongSeparator)
    ->Arg(1)
    ->Arg(64)
    ->Arg(4096)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
