#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/processing.h"
#include "server/shared_state.h"
#include "server/variant.h"

namespace korvane {

// Cell (field, row) of the quote table in gQuotes; raises
// subscript-out-of-range outside it, and type mismatch when gQuotes holds no
// table. Inline: a processor reaches every cell of its table through here.
inline Variant& QuoteCell(std::int32_t field, std::int32_t row) {
  return gQuotes.AsArray().At(field, row);
}

// Runs `processor` on one reply, as the download loop hands it on. The quote
// table it makes is bounded by the reply's length: at most 4 cells per byte
// and 4,096 more, so that a hostile reply cannot make a table whose size is
// the product of two of its lengths. A reply that would need more yields no
// quotes (gQuotes Null): the processor's run ends there, and the refusal is
// logged as a warning. Outside this call a table is bounded only by the
// 32-bit range.
void ProcessReply(IProcessing& processor, std::string& reply);

// The number of cells a table made from a reply of `replyBytes` may hold.
std::int64_t QuoteCellLimit(std::size_t replyBytes);

// The common part of the three processors: the quote table they fill.
class QuoteProcessor : public IProcessing {
 protected:
  // Allocates gQuotes afresh with fields 1..n of `fieldList` (each name
  // followed by `separator`) and rows 0..gBatchSize, and writes row 0.
  void PrepareQuoteTable(std::string_view fieldList, std::string_view separator);

  // Cuts or extends the table to rows 0..rowCount, keeping the contents.
  // A size past the bound or the 32-bit range raises and changes nothing.
  void ResizeRows(std::int32_t rowCount);

  std::int32_t mRowCount = 0;
  std::int32_t mFieldCount = 0;
};

}  // namespace korvane
