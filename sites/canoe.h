#pragma once

#include <string>
#include <string_view>

#include "server/quote_table.h"

namespace korvane {

// Reads the Canoe reply: an HTML page about a single security.
class QCanoe : public QuoteProcessor {
 public:
  QCanoe();  // writes the Canoe site profile
  void ProcessQuotes(std::string& srcData) override;

 private:
  void FillQuoteRow(const std::string& text);
};

// "T:ABC" as Canoe is asked for it ("ABC-T"); empty when Canoe cannot take
// the symbol.
std::string ToCanoeSymbol(std::string_view symbol);

}  // namespace korvane
