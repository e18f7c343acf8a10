// The two steps around a processor that scale with the reply: turning the
// reply body into UTF-8, and encoding the quote table for DownloadComplete.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "bus/variant_codec.h"
#include "demo/site_symbols.h"
#include "demo/universe.h"
#include "demo/yahoo_reply.h"
#include "platform/reply_text.h"
#include "server/shared_state.h"
#include "sites/yahoo.h"

namespace korvane {
namespace {

constexpr std::int64_t kNow = 1797447600;  // 2026-12-16 19:00 UTC
constexpr std::size_t kOneMebibyteLines = 7544;

std::string YahooReplyOf(std::size_t lines) {
  const auto universe = demo::Universe();
  std::vector<std::string> symbols;
  for (std::size_t i = 0; i < lines; ++i) {
    symbols.push_back(demo::YahooSymbol(universe[i % universe.size()]));
  }
  return demo::YahooReply(symbols, kNow);
}

// About 1 MiB of text in a language with accents, as a French-language
// page would hold.
std::string AccentedText() {
  const std::string sentence =
      "Société générale de financement du Québec : cours de clôture 12,50 €, "
      "volume élevé — « hausse » de 1,2 % à Montréal. ";
  std::string text;
  while (text.size() < (1u << 20))
    text += sentence;
  return text;
}

void RunReplyBodyToUtf8(benchmark::State& state, const std::string& body) {
  for (auto _ : state) {
    std::string copy = body;
    benchmark::DoNotOptimize(ReplyBodyToUtf8(std::move(copy)));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}

// The copy of the body that the call takes is timed too; it is what the
// transfer does.
void BM_ReplyBodyToUtf8Ascii(benchmark::State& state) {
  RunReplyBodyToUtf8(state, YahooReplyOf(kOneMebibyteLines));
}
BENCHMARK(BM_ReplyBodyToUtf8Ascii);

void BM_ReplyBodyToUtf8Accented(benchmark::State& state) {
  RunReplyBodyToUtf8(state, AccentedText());
}
BENCHMARK(BM_ReplyBodyToUtf8Accented);

// Kilobytes of memory the process holds now, or at its peak since the peak
// was last reset ("VmRSS" or "VmHWM").
long StatusKilobytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return 0;
}

// Resets the peak figure to the present one (Linux 4.0 and later).
void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The table of the 1 MiB Yahoo reply: 21 fields by 7,545 rows, 158,445 cells.
void BM_EncodeOneMebibyteTable(benchmark::State& state) {
  ResetSharedState();
  {
    QYahoo yahoo;
    std::string reply = YahooReplyOf(kOneMebibyteLines);
    gQuotes = Variant::Null();
    yahoo.ProcessQuotes(reply);
  }
  const Variant table = gQuotes;
  ResetSharedState();
  const std::size_t cells = table.AsArray().Elements().size();

  // What the table's making left free goes back first, or the encoding
  // would reuse it unseen.
  malloc_trim(0);
  ResetPeak();
  const long before = StatusKilobytes("VmRSS");
  {
    GVariantPtr encoded = EncodeVariant(table);
    benchmark::DoNotOptimize(encoded);
    state.counters["bus_bytes"] = static_cast<double>(g_variant_get_size(encoded.get()));
  }
  const long peak = StatusKilobytes("VmHWM");
  state.counters["extra_peak_MB"] = static_cast<double>(peak - before) / 1024.0;
  state.counters["cells"] = static_cast<double>(cells);

  for (auto _ : state) {
    GVariantPtr encoded = EncodeVariant(table);
    benchmark::DoNotOptimize(encoded);
  }
}
BENCHMARK(BM_EncodeOneMebibyteTable)->Unit(benchmark::kMillisecond);

// Decoding the same table, as a host does on receipt.
void BM_DecodeOneMebibyteTable(benchmark::State& state) {
  ResetSharedState();
  {
    QYahoo yahoo;
    std::string reply = YahooReplyOf(kOneMebibyteLines);
    gQuotes = Variant::Null();
    yahoo.ProcessQuotes(reply);
  }
  const GVariantPtr encoded = EncodeVariant(gQuotes);
  ResetSharedState();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeVariant(encoded.get()));
  }
}
BENCHMARK(BM_DecodeOneMebibyteTable)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
