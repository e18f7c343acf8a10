#pragma once

#include <string>

#include "server/quote_table.h"

namespace korvane {

inline constexpr char kYahooQuoteUrl[] =
    "http://download.finance.yahoo.com/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=";
inline constexpr int kYahooBatchSize = 200;

// Reads the Yahoo reply: comma-separated lines, one per symbol.
class QYahoo : public QuoteProcessor {
 public:
  QYahoo();  // writes the Yahoo site profile
  void ProcessQuotes(std::string& srcData) override;
};

}  // namespace korvane
