#pragma once

#include <string>

#include "server/quote_table.h"

namespace korvane {

inline constexpr char kCanoeQuoteUrl[] =
    "http://www.canoe.com/fq/canoe/quote?key=&mode=Quote&symbols=";
inline constexpr int kCanoeBatchSize = 1;

// Reads the Canoe reply: an HTML page about a single security.
class QCanoe : public QuoteProcessor {
 public:
  QCanoe();  // writes the Canoe site profile
  void ProcessQuotes(std::string& srcData) override;

 private:
  void FillQuoteRow(const std::string& text);
};

}  // namespace korvane
