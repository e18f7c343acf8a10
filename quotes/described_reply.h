#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/quote_schema.h"
#include "quotes/site_description.h"

namespace korvane {

// One symbol of a batch: as the host wrote it and as the site was asked.
struct AskedSymbol {
  std::string host;
  std::string site;
};

// What one reply of a described site gave: its rows in the common columns,
// or, when the reply as a whole failed, the reason every symbol of the
// batch gets.
struct DescribedReply {
  // The rows of asked symbols in the order they were asked (symbol: the
  // site's; quote.symbol: the host's), then the rows of symbols nobody
  // asked, under their site symbol, in the reply's order.
  std::vector<SiteRow> rows;
  // "NAME: reply not understood: ..." or "NAME says: ..."; empty when the
  // reply was read.
  std::string failure;
};

// Turns a site's date and time text (the two joined by a blank when the
// description gives both) into LastTraded: ISO 8601 with the offset of
// `zone` at that moment, a date alone as "YYYY-MM-DD", a time alone as
// "HH:MM". None when the text does not read as `format` says. The one place
// a described site's times meet zone rules: the platform gives it.
using TradeTimeReader = std::function<std::optional<std::string>(
    std::string_view text, TimeFormat format, std::string_view pattern, std::string_view zone)>;

// The IANA zone of the market a host symbol trades on: Toronto for the
// Canadian exchanges, New York for the American ones and the index group;
// UTC for a symbol without a known exchange.
std::string_view MarketZoneOf(std::string_view hostSymbol);

// A value of a reply read as a number: blanks and thousands commas allowed,
// a trailing "%" when `percent`; "", "N/A" and "-" are no value. Sets
// `unreadable` for any other text that is no number.
std::optional<double> DescribedNumber(std::string_view text, bool percent, bool& unreadable);

// Reads the replies of one described site. Keeps its parser's buffers from
// one reply to the next; not for two threads at once.
class DescribedReplyReader {
 public:
  DescribedReplyReader(SiteDescription site, TradeTimeReader tradeTime);
  ~DescribedReplyReader();
  DescribedReplyReader(const DescribedReplyReader&) = delete;
  DescribedReplyReader& operator=(const DescribedReplyReader&) = delete;

  // The reply to a request for `asked`. Its cost is linear in the reply's
  // size and the number of symbols asked.
  DescribedReply Read(std::string_view reply, std::span<const AskedSymbol> asked);

  const SiteDescription& Site() const { return site_; }

 private:
  class Json;

  DescribedReply ReadCsv(std::string_view reply, std::span<const AskedSymbol> asked);

  SiteDescription site_;
  TradeTimeReader tradeTime_;
  std::unique_ptr<Json> json_;
};

}  // namespace korvane
