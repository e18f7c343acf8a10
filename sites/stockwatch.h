#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/shared_state.h"
#include "sites/page_services.h"

namespace korvane {

inline constexpr char kStockwatchQuoteUrl[] = "http://www.stockwatch.com/sw/quote.dbm?symbol=";
inline constexpr int kStockwatchBatchSize = 10;

// Reads the Canada-Stockwatch reply: an HTML page whose quote table is
// described by its own heading row, in the basic or the trade-time layout.
class QStockwatch : public QuoteProcessor {
 public:
  explicit QStockwatch(PageServices& pages);  // writes the Stockwatch site profile
  void ProcessQuotes(std::string& srcDataInHTML) override;

 private:
  PageServices& pages_;
  std::string mFieldList;
  std::int32_t mHeadingFields = 0;
};

}  // namespace korvane
