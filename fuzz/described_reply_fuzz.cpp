// The reply reader of described sites under fixed descriptions (JSON with
// pointers, JSON keyed by symbol, CSV with a header, CSV by number): the
// first byte picks the description, the rest is the reply, made valid UTF-8
// as the transfer makes every reply. The reader fails the batch with its
// site's reason or gives rows: the asked symbols' first, in the order asked,
// every text in valid UTF-8, no failure text with a line break, and never
// the key.

#include <glib.h>

#include <set>
#include <string>

#include "fuzz_check.h"
#include "platform/reply_text.h"
#include "platform/trade_time.h"
#include "quotes/described_reply.h"

namespace {

using namespace korvane;

constexpr char kKey[] = "k-fuzz-secret";

void Place(SiteDescription& site, DescribedColumn column, std::string text, int number = 0) {
  site.columns[static_cast<std::size_t>(column)] = ReplyPlace{std::move(text), number};
}

SiteDescription Base(std::string name, ReplyFormat format) {
  SiteDescription site;
  site.name = std::move(name);
  site.format = format;
  site.key = kKey;
  site.symbolRules = {{"T", "", ".TO"}, {"Q", "", ""}};
  return site;
}

std::vector<SiteDescription> Descriptions() {
  std::vector<SiteDescription> sites;
  SiteDescription json = Base("jsondemo", ReplyFormat::kJson);
  json.quotes = "/data";
  json.error = "/error/message";
  json.symbol = ReplyPlace{"/symbol", 0};
  Place(json, DescribedColumn::kLast, "/price");
  Place(json, DescribedColumn::kChangePercent, "/changePercent");
  Place(json, DescribedColumn::kVolume, "/q/0/v");
  Place(json, DescribedColumn::kCurrency, "/currency");
  Place(json, DescribedColumn::kTime, "/time");
  json.timeFormat = TimeFormat::kUnix;
  sites.push_back(json);

  SiteDescription keyed = Base("keyed", ReplyFormat::kJson);
  keyed.quotes = "/quotes";
  keyed.error = "/error";
  Place(keyed, DescribedColumn::kLast, "");
  Place(keyed, DescribedColumn::kDate, "/d");
  Place(keyed, DescribedColumn::kTime, "/t");
  keyed.timeZone = "Europe/London";
  sites.push_back(keyed);

  SiteDescription root = Base("root", ReplyFormat::kJson);
  root.oneSymbolPerRequest = true;
  Place(root, DescribedColumn::kLast, "/a~1b");
  Place(root, DescribedColumn::kTime, "/t");
  root.timeFormat = TimeFormat::kUnixMs;
  sites.push_back(root);

  SiteDescription csv = Base("csvdemo", ReplyFormat::kCsv);
  csv.symbol = ReplyPlace{"Symbol", 0};
  Place(csv, DescribedColumn::kLast, "last");
  Place(csv, DescribedColumn::kChangePercent, "Change %");
  Place(csv, DescribedColumn::kCurrency, "4", 4);
  Place(csv, DescribedColumn::kDate, "Date");
  Place(csv, DescribedColumn::kTime, "Time");
  csv.timeFormat = TimeFormat::kPattern;
  csv.timePattern = "%m/%d/%Y %I:%M%p";
  sites.push_back(csv);

  SiteDescription numbered = Base("numbered", ReplyFormat::kCsv);
  numbered.header = false;
  numbered.delimiter = ';';
  numbered.symbol = ReplyPlace{"1", 1};
  Place(numbered, DescribedColumn::kLast, "2", 2);
  Place(numbered, DescribedColumn::kTime, "3", 3);
  sites.push_back(numbered);
  return sites;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

const std::vector<AskedSymbol> kAsked = {{"T:ABC", "ABC.TO"}, {"Q:ABCD", "ABCD"}, {"Q:XYZ", "XYZ"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  static std::vector<SiteDescription> sites = Descriptions();
  if (size == 0) return 0;
  const SiteDescription& site = sites[data[0] % sites.size()];
  const std::string reply = ReplyBodyToUtf8(std::string(korvane::fuzz::AsText(data + 1, size - 1)));
  DescribedReplyReader reader(site, GLibTradeTimeReader());
  const std::span<const AskedSymbol> asked(kAsked.data(), site.oneSymbolPerRequest ? 1 : 3);
  const DescribedReply result = reader.Read(reply, asked);
  if (!result.failure.empty()) {
    FUZZ_CHECK(result.rows.empty());
    FUZZ_CHECK(result.failure.starts_with(site.name + ": reply not understood: ") ||
               result.failure.starts_with(site.name + " says: "));
    FUZZ_CHECK(Utf8(result.failure));
    FUZZ_CHECK(result.failure.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(result.failure.find(kKey) == std::string::npos);
    return 0;
  }
  std::set<std::string> hosts;
  bool unmatchedSeen = false;
  for (const SiteRow& row : result.rows) {
    FUZZ_CHECK(row.quote.site == site.name);
    FUZZ_CHECK(!row.symbol.empty());
    FUZZ_CHECK(Utf8(row.symbol));
    bool matched = false;
    for (const AskedSymbol& symbol : asked)
      matched =
          matched || (Lower(symbol.site) == Lower(row.symbol) && symbol.host == row.quote.symbol);
    if (matched) {
      FUZZ_CHECK(!unmatchedSeen);
      FUZZ_CHECK(hosts.insert(row.quote.symbol).second);
    } else {
      unmatchedSeen = true;
      FUZZ_CHECK(row.quote.symbol == row.symbol);
    }
    if (row.quote.currency) FUZZ_CHECK(Utf8(*row.quote.currency));
    if (row.quote.lastTraded) {
      FUZZ_CHECK(IsCalendarDate(row.quote.lastTraded->date));
      FUZZ_CHECK(IsoText(*row.quote.lastTraded).size() <= 25);
    }
  }
  FUZZ_CHECK(result.rows.size() <= reply.size() + 1);
  return 0;
}
