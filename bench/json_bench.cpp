// The JSON reply of a described site read into the common columns, by the
// two libraries the reading could use: simdjson (what korvane links) and
// json-glib (GLib's). Each run reads a whole reply of 5,000 quotes (about
// 1 MiB) into Quote rows: the parse, every pointer of the description, the
// numbers, the trade times with their zone, and the rows matched to the
// symbols asked. Both readers give the same rows; the setup checks it.

#include <benchmark/benchmark.h>
#include <json-glib/json-glib.h>

#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "platform/trade_time.h"
#include "quotes/described_reply.h"
#include "util/ascii.h"

namespace korvane {
namespace {

constexpr int kQuotes = 5000;

SiteDescription Description() {
  SiteDescription site;
  site.name = "jsondemo";
  site.format = ReplyFormat::kJson;
  site.quotes = "/data";
  site.symbol = ReplyPlace{"/symbol", 0};
  site.timeFormat = TimeFormat::kUnix;
  site.symbolRules = {{"T", "", ".TO"}};
  const std::array<std::pair<DescribedColumn, const char*>, 13> places = {{
      {DescribedColumn::kLast, "/price"},
      {DescribedColumn::kChange, "/change"},
      {DescribedColumn::kChangePercent, "/changePercent"},
      {DescribedColumn::kBid, "/bid"},
      {DescribedColumn::kAsk, "/ask"},
      {DescribedColumn::kOpen, "/open"},
      {DescribedColumn::kDayHigh, "/dayHigh"},
      {DescribedColumn::kDayLow, "/dayLow"},
      {DescribedColumn::kYearHigh, "/yearHigh"},
      {DescribedColumn::kYearLow, "/yearLow"},
      {DescribedColumn::kVolume, "/volume"},
      {DescribedColumn::kCurrency, "/currency"},
      {DescribedColumn::kTime, "/time"},
  }};
  for (const auto& [column, pointer] : places)
    site.columns[static_cast<std::size_t>(column)] = ReplyPlace{pointer, 0};
  return site;
}

// 5,000 quotes as a quote service of today writes them.
std::string Reply() {
  std::string reply = "{\"data\":[";
  char quote[400];
  for (int i = 0; i < kQuotes; ++i) {
    const double price = 10 + (i % 997) * 0.37;
    std::snprintf(
        quote, sizeof quote,
        "%s{\"symbol\":\"S%04d.TO\",\"price\":%.2f,\"change\":%.2f,\"changePercent\":%.2f,"
        "\"bid\":%.2f,\"ask\":%.2f,\"open\":%.2f,\"dayHigh\":%.2f,\"dayLow\":%.2f,"
        "\"yearHigh\":%.2f,\"yearLow\":%.2f,\"volume\":%d,\"currency\":\"CAD\","
        "\"time\":%d,\"exchange\":\"TSX\",\"name\":\"Security number %d\"}",
        i == 0 ? "" : ",", i, price, 0.12 - (i % 7) * 0.05, 1.01 - (i % 5) * 0.4, price - 0.01,
        price + 0.01, price - 0.2, price + 0.3, price - 0.4, price * 1.3, price * 0.7,
        1000 + i * 37, 1797455100 + i, i);
    reply += quote;
  }
  return reply + "],\"error\":null}";
}

std::vector<AskedSymbol> Asked() {
  std::vector<AskedSymbol> asked;
  char symbol[16];
  for (int i = 0; i < kQuotes; ++i) {
    std::snprintf(symbol, sizeof symbol, "S%04d", i);
    asked.push_back({std::string("T:") + symbol, std::string(symbol) + ".TO"});
  }
  return asked;
}

// The same reading on json-glib's tree: the pointers walked member by
// member, the values through the same number and time readings, the rows
// matched the same way.
class GlibReader {
 public:
  explicit GlibReader(SiteDescription site)
      : site_(std::move(site)), time_(GLibTradeTimeReader()) {}

  std::vector<SiteRow> Read(const std::string& reply, const std::vector<AskedSymbol>& asked) {
    JsonParser* parser = json_parser_new_immutable();
    std::vector<SiteRow> rows;
    if (json_parser_load_from_data(parser, reply.data(), static_cast<gssize>(reply.size()),
                                   nullptr)) {
      std::unordered_map<std::string, std::size_t> bySymbol;
      for (std::size_t i = 0; i < asked.size(); ++i)
        bySymbol.emplace(Lower(asked[i].site), i);
      std::vector<std::optional<SiteRow>> matched(asked.size());
      JsonNode* quotes = Member(json_parser_get_root(parser), "data");
      if (quotes && JSON_NODE_HOLDS_ARRAY(quotes)) {
        JsonArray* array = json_node_get_array(quotes);
        const guint count = json_array_get_length(array);
        for (guint i = 0; i < count; ++i) {
          JsonNode* quote = json_array_get_element(array, i);
          JsonNode* symbol = Member(quote, "symbol");
          if (!symbol || json_node_get_value_type(symbol) != G_TYPE_STRING) continue;
          const std::string siteSymbol = json_node_get_string(symbol);
          const auto found = bySymbol.find(Lower(siteSymbol));
          if (found == bySymbol.end() || matched[found->second]) continue;
          SiteRow& row = matched[found->second].emplace();
          row.symbol = siteSymbol;
          row.quote.symbol = asked[found->second].host;
          row.quote.site = site_.name;
          Fill(quote, row.quote);
        }
      }
      for (auto& row : matched)
        if (row) rows.push_back(std::move(*row));
    }
    g_object_unref(parser);
    return rows;
  }

 private:
  static std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
      c = ToAsciiLower(c);
    return lower;
  }

  static JsonNode* Member(JsonNode* node, const char* name) {
    if (node == nullptr || !JSON_NODE_HOLDS_OBJECT(node)) return nullptr;
    return json_object_get_member(json_node_get_object(node), name);
  }

  // The member a one-token pointer names ("/price").
  JsonNode* At(JsonNode* quote, DescribedColumn column) const {
    const auto& place = site_.Column(column);
    return place ? Member(quote, place->text.c_str() + 1) : nullptr;
  }

  std::optional<double> Number(JsonNode* node, bool percent) const {
    if (node == nullptr || JSON_NODE_HOLDS_NULL(node) || !JSON_NODE_HOLDS_VALUE(node))
      return std::nullopt;
    const GType type = json_node_get_value_type(node);
    if (type == G_TYPE_INT64) return static_cast<double>(json_node_get_int(node));
    if (type == G_TYPE_DOUBLE) return json_node_get_double(node);
    if (type != G_TYPE_STRING) return std::nullopt;
    bool unreadable = false;
    return DescribedNumber(json_node_get_string(node), percent, unreadable);
  }

  void Fill(JsonNode* quote, Quote& row) const {
    row.last = Number(At(quote, DescribedColumn::kLast), false);
    row.change = Number(At(quote, DescribedColumn::kChange), false);
    row.changePercent = Number(At(quote, DescribedColumn::kChangePercent), true);
    row.bid = Number(At(quote, DescribedColumn::kBid), false);
    row.ask = Number(At(quote, DescribedColumn::kAsk), false);
    row.open = Number(At(quote, DescribedColumn::kOpen), false);
    row.dayHi = Number(At(quote, DescribedColumn::kDayHigh), false);
    row.dayLo = Number(At(quote, DescribedColumn::kDayLow), false);
    row.yearHi = Number(At(quote, DescribedColumn::kYearHigh), false);
    row.yearLo = Number(At(quote, DescribedColumn::kYearLow), false);
    row.volume = Number(At(quote, DescribedColumn::kVolume), false);
    if (JsonNode* currency = At(quote, DescribedColumn::kCurrency);
        currency && json_node_get_value_type(currency) == G_TYPE_STRING)
      row.currency = json_node_get_string(currency);
    if (JsonNode* time = At(quote, DescribedColumn::kTime);
        time && json_node_get_value_type(time) == G_TYPE_INT64) {
      if (auto iso = time_(std::to_string(json_node_get_int(time)), site_.timeFormat, "",
                           MarketZoneOf(row.symbol)))
        row.lastTraded = ReadIsoText(*iso);
    }
  }

  SiteDescription site_;
  TradeTimeReader time_;
};

bool SameRows(const std::vector<SiteRow>& a, const std::vector<SiteRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Quote& x = a[i].quote;
    const Quote& y = b[i].quote;
    if (a[i].symbol != b[i].symbol || x.symbol != y.symbol || x.last != y.last ||
        x.change != y.change || x.changePercent != y.changePercent || x.bid != y.bid ||
        x.ask != y.ask || x.open != y.open || x.dayHi != y.dayHi || x.dayLo != y.dayLo ||
        x.yearHi != y.yearHi || x.yearLo != y.yearLo || x.volume != y.volume ||
        x.currency != y.currency || x.lastTraded != y.lastTraded)
      return false;
  }
  return true;
}

// Both readers on the same reply must agree before either is timed.
void CheckSameRows(const std::string& reply, const std::vector<AskedSymbol>& asked) {
  static bool checked = false;
  if (checked) return;
  DescribedReplyReader simd(Description(), GLibTradeTimeReader());
  const DescribedReply fast = simd.Read(reply, asked);
  GlibReader glib(Description());
  if (!fast.failure.empty() || fast.rows.size() != kQuotes || !fast.rows[0].quote.lastTraded ||
      !SameRows(fast.rows, glib.Read(reply, asked))) {
    std::fprintf(stderr, "the two JSON readers disagree: %s\n", fast.failure.c_str());
    std::abort();
  }
  checked = true;
}

void BM_JsonReplySimdjson(benchmark::State& state) {
  const std::string reply = Reply();
  const std::vector<AskedSymbol> asked = Asked();
  CheckSameRows(reply, asked);
  DescribedReplyReader reader(Description(), GLibTradeTimeReader());
  for (auto _ : state) {
    DescribedReply rows = reader.Read(reply, asked);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
  state.counters["quotes"] = kQuotes;
}
BENCHMARK(BM_JsonReplySimdjson)->Unit(benchmark::kMillisecond);

void BM_JsonReplyJsonGlib(benchmark::State& state) {
  const std::string reply = Reply();
  const std::vector<AskedSymbol> asked = Asked();
  CheckSameRows(reply, asked);
  GlibReader reader(Description());
  for (auto _ : state) {
    std::vector<SiteRow> rows = reader.Read(reply, asked);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(reply.size()));
  state.counters["quotes"] = kQuotes;
}
BENCHMARK(BM_JsonReplyJsonGlib)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
