#include <benchmark/benchmark.h>

#include <charconv>
#include <string>
#include <vector>

#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/list_walk.h"
#include "util/numbers.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

// A Yahoo reply of 200 quote lines, each ended by "\r\n".
std::string YahooReply() {
  std::string reply;
  for (int i = 0; i < 200; ++i) {
    reply += "\"ABC" + std::to_string(i) +
             ".TO\",12.375,\"6/14/2024\",\"4:00pm\",+0.125,12.25,12.5,12.125,104200\r\n";
  }
  return reply;
}

void BM_NextTokenWalksAReply(benchmark::State& state) {
  const std::string reply = YahooReply();
  for (auto _ : state) {
    Pos position = 0;
    int lines = 0;
    for (std::string_view line = NextToken(reply, position, "\r\n"); position != 0;
         line = NextToken(reply, position, "\r\n")) {
      benchmark::DoNotOptimize(line);
      ++lines;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
}
BENCHMARK(BM_NextTokenWalksAReply);

// About 100 KB of an HTML quote table.
std::string QuotePage() {
  std::string page = "<HTML><BODY><H2>Current Quotes</H2><TABLE>\n";
  for (int i = 0; page.size() < 100 * 1024; ++i) {
    page += "<TR><TD><A HREF=\"/q?s=ABC" + std::to_string(i) +
            "\">ABC</A></TD><TD ALIGN=right>12.375</TD><TD>+0.125</TD><TD>104,200</TD></TR>\n";
  }
  return page + "</TABLE></BODY></HTML>";
}

void BM_StripTagsOnAPage(benchmark::State& state) {
  const std::string page = QuotePage();
  for (auto _ : state) {
    std::string text = page;  // the copy is part of each run: StripTags works in place
    StripTags(text);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_StripTagsOnAPage);

// 1000 host symbols over every exchange, with and without share parts.
std::vector<std::string> HostSymbols() {
  const std::vector<std::string> shapes = {
      "T:ABC",    "Q:ABCD",  "Z:AB",     "A:ABC.PR.A", "M:ABC.UN", "V:ABC.B",
      "T:TI0000", "I:$INDU", "T:ABC.WT", "X:ABC",      "ABCDX",    "*ABC",
  };
  std::vector<std::string> symbols;
  for (int i = 0; i < 1000; ++i) {
    symbols.push_back(shapes[static_cast<std::size_t>(i) % shapes.size()]);
  }
  return symbols;
}

void BM_ToSiteSymbolOver1000Symbols(benchmark::State& state) {
  const std::vector<std::string> symbols = HostSymbols();
  const auto site = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    for (const std::string& symbol : symbols)
      benchmark::DoNotOptimize(ToSiteSymbol(symbol, site));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(symbols.size()));
}
// Every site of the table, by number.
BENCHMARK(BM_ToSiteSymbolOver1000Symbols)
    ->DenseRange(0, static_cast<int64_t>(WebSites().size()) - 1);

// Prices of two to four decimals and share counts, as the sites' tables
// carry them when a CSV is written.
template <typename Real>
std::vector<Real> Prices() {
  std::vector<Real> values;
  for (int i = 1; i <= 1000; ++i) {
    values.push_back(static_cast<Real>(i * 37 % 10000) / 100);
    values.push_back(static_cast<Real>(i * 7919 % 100000) / 1000);
    values.push_back(static_cast<Real>(i * 104729 % 1000000) / 10000);
    values.push_back(static_cast<Real>(i * 1543));
  }
  return values;
}

template <typename Real>
void BM_WriteShortestPrices(benchmark::State& state) {
  const std::vector<Real> values = Prices<Real>();
  char text[64];
  for (auto _ : state) {
    for (const Real value : values) {
      benchmark::DoNotOptimize(WriteShortest(text, text + sizeof text, value));
      benchmark::ClobberMemory();
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_WriteShortestPrices<float>);
BENCHMARK(BM_WriteShortestPrices<double>);

}  // namespace
}  // namespace korvane
