// A reply on its way into the books: the site's processor, the common
// columns, the price entries of both formats. Whatever the reply holds,
// every line written is one entry of its format's grammar, the common
// columns' texts hold no control character, and the price-file reader
// finds each entry written again.
//
// The first byte chooses the site and the moment of the run (a weekday
// evening, a Saturday, a Monday morning, the day summer time begins); the
// rest is the reply.

#include <array>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/glib_time_zone.h"
#include "processor_fuzz.h"
#include "quotes/price_db.h"
#include "quotes/quote_schema.h"
#include "sites/site_table.h"
#include "support/price_grammar.h"

namespace korvane::fuzz {
namespace {

constexpr std::array<UnixSeconds, 4> kMoments = {
    1797379200 + 2 * 86400 + 4 * 3600,   // Thursday 17 December 2026, 23:00 Eastern
    1797379200 + 3 * 86400 + 15 * 3600,  // Saturday 19 December, 10:00
    1797379200 + 5 * 86400 + 13 * 3600,  // Monday 21 December, 08:00
    1772953200,                          // Sunday 8 March 2026, 03:00 summer time
};

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

void CheckSchema(const std::vector<Quote>& quotes) {
  const Variant table = SchemaTable(quotes);
  const SafeArray& cells = table.AsArray();
  for (std::int32_t r = 1; r <= cells.UpperBound(2); ++r) {
    for (std::int32_t f = 1; f <= cells.UpperBound(1); ++f) {
      const Variant& cell = cells.At(f, r);
      if (cell.IsString()) FUZZ_CHECK(!HasControlCharacter(cell.AsString()));
    }
  }
}

void CheckEntries(const std::vector<Quote>& quotes, PriceFormat format, const MarketClock& clock) {
  PriceNames names;
  names.commodities["T:ABC"] = "Café";  // a name of the user's, where the format takes it
  const PriceEntries entries = WritePriceEntries(quotes, format, names, clock);
  for (const PriceLine& line : entries.lines) {
    FUZZ_CHECK(format == PriceFormat::kLedger ? testing_support::IsLedgerPriceLine(line.text)
                                              : testing_support::IsBeancountPriceLine(line.text));
  }
  const std::string text = entries.Text();
  const std::set<std::string> keys = PriceKeysIn(text, format);
  for (const PriceLine& line : entries.lines)
    FUZZ_CHECK(keys.contains(PriceKey(line.entry, format)));
}

}  // namespace
}  // namespace korvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  using namespace korvane;
  if (size == 0) return 0;
  static constexpr std::array<std::int32_t, 3> kSites = {vlStockwatch, vlYahoo, vlCanoe};
  const std::int32_t site = kSites[data[0] % kSites.size()];
  const UnixSeconds now = fuzz::kMoments[data[0] / kSites.size() % fuzz::kMoments.size()];
  static const auto source = [](std::string_view name) { return LoadTimeZone(name); };
  const MarketClock clock(source, now);
  fuzz::RunProcessor(site, data + 1, size - 1, [&](const Variant& table) {
    std::vector<Quote> quotes;
    for (SiteRow& row : ReadSiteTable(site, table, clock)) {
      row.quote.currency = CurrencyOf(row.quote.symbol);
      quotes.push_back(std::move(row.quote));
    }
    fuzz::CheckSchema(quotes);
    fuzz::CheckEntries(quotes, PriceFormat::kLedger, clock);
    fuzz::CheckEntries(quotes, PriceFormat::kBeancount, clock);
  });
  // The reply read as a price file someone keeps: a reader of its own.
  PriceKeysIn(fuzz::AsText(data + 1, size - 1), PriceFormat::kLedger);
  PriceKeysIn(fuzz::AsText(data + 1, size - 1), PriceFormat::kBeancount);
  return 0;
}
