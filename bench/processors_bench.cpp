// How fast each site processor turns a full reply into the quote table:
// the work the server does for every batch it fetches.

#include <benchmark/benchmark.h>

#include <string>

#include "server/shared_state.h"
#include "sites/canoe.h"
#include "sites/stockwatch.h"
#include "sites/yahoo.h"
#include "support/no_pages.h"

namespace korvane {
namespace {

using testing_support::NoPages;

// A full Yahoo batch: 200 lines of 20 fields.
std::string YahooBatch() {
  std::string reply;
  for (int i = 0; i < 200; ++i) {
    reply += "\"S" + std::to_string(i) +
             ".TO\",\"Toronto\",\"N/A\",12-3/8,12.25,12.5,+0.125,\"+1.02%\",104200,"
             "\"12/16/2026\",\"4:00pm\",12.25,12.5,12.125,15.1,9.8,0.4,0.95,13.03,3.23\r\n";
  }
  return reply;
}

// A Stockwatch page of 10 quotes in the basic layout.
std::string StockwatchBatch() {
  std::string page =
      "<html><head><title>Quotes</title></head><body><table>\n"
      "<tr><th>Sym-X</th><th>Bid - Ask</th><th>Last</th><th>Chg</th><th>%</th><th>Vol</th>"
      "<th>$Vol</th><th>#tr</th><th>Open-Hi-Lo</th><th>Year Hi-Lo</th><th>News</th></tr>\n";
  for (int i = 0; i < 10; ++i) {
    page += "<tr><td>S" + std::to_string(i) +
            " - T</td><td>500 1.20 1.25 300</td><td>1.22</td><td>+0.02</td><td>1.7%</td>"
            "<td>800</td><td>976</td><td>12</td><td>1.20 1.25 1.19</td><td>2.50 0.80</td>"
            "<td></td></tr>\n";
  }
  return page + "</table></body></html>\n";
}

std::string CanoePage() {
  std::string page = "<HTML><BODY><TABLE><TR><TD>Current Quotes</TD></TR>";
  const char* cells[] = {
      "Abc Corp", "ABC",   "Last Trade", "4:00pm", "Exchange", "TSE",        "EPS",      "0.42",
      "High",     "10.40", "P/E",        "24.40",  "Low",      "10.05",      "Dividend", "0.20",
      "Last",     "10.25", "Change",     "0.25",   "Volume",   "12,345",     "Trades",   "87",
      "Bid",      "10.20", "Ask",        "10.30",  "52-Week",  "High / Low", "12.50",    "8.75"};
  for (const char* cell : cells)
    page += std::string("<TD>") + cell + "</TD>\n";
  return page + "</TR></TABLE><BR></BODY></HTML>";
}

template <typename Processor, typename... Args>
void RunProcessor(benchmark::State& state, const std::string& reply, Args&... args) {
  ResetSharedState();
  Processor processor(args...);
  for (auto _ : state) {
    gQuotes = Variant::Null();
    std::string copy = reply;
    processor.ProcessQuotes(copy);
    benchmark::DoNotOptimize(gQuotes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}

void BM_YahooBatchOf200(benchmark::State& state) {
  RunProcessor<QYahoo>(state, YahooBatch());
}
BENCHMARK(BM_YahooBatchOf200);

void BM_StockwatchPageOf10(benchmark::State& state) {
  NoPages pages;
  RunProcessor<QStockwatch>(state, StockwatchBatch(), pages);
}
BENCHMARK(BM_StockwatchPageOf10);

void BM_CanoePage(benchmark::State& state) {
  RunProcessor<QCanoe>(state, CanoePage());
}
BENCHMARK(BM_CanoePage);

}  // namespace
}  // namespace korvane
