#pragma once

#include <cstdint>
#include <string_view>

#include "server/processing.h"
#include "server/shared_state.h"
#include "server/variant.h"

namespace korvane {

// Cell (field, row) of the quote table in gQuotes; raises
// subscript-out-of-range outside it, and type mismatch when gQuotes holds no
// table.
Variant& QuoteCell(std::int32_t field, std::int32_t row);

// The common part of the three processors: the quote table they fill.
class QuoteProcessor : public IProcessing {
 protected:
  // Allocates gQuotes afresh with fields 1..n of `fieldList` (each name
  // followed by `separator`) and rows 0..gBatchSize, and writes row 0.
  void PrepareQuoteTable(std::string_view fieldList, std::string_view separator);

  // Cuts or extends the table to rows 0..rowCount, keeping the contents.
  void ResizeRows(std::int32_t rowCount);

  std::int32_t mRowCount = 0;
  std::int32_t mFieldCount = 0;
};

}  // namespace korvane
