#include "server/quote_table.h"

#include "util/list_walk.h"

namespace korvane {

Variant& QuoteCell(std::int32_t field, std::int32_t row) {
  return gQuotes.AsArray().At(field, row);
}

void QuoteProcessor::PrepareQuoteTable(std::string_view fieldList, std::string_view separator) {
  mRowCount = gBatchSize;
  mFieldCount = CountOccurrences(fieldList, separator);
  gQuotes = Variant(SafeArray(kVtVariant, {{1, mFieldCount}, {0, mRowCount + 1}}));
  Pos position = 0;
  for (std::int32_t field = 1; field <= mFieldCount; ++field) {
    QuoteCell(field, 0) = Variant(std::string(NextToken(fieldList, position, separator)));
  }
}

void QuoteProcessor::ResizeRows(std::int32_t rowCount) {
  mRowCount = rowCount;
  gQuotes.AsArray().ResizeLast(rowCount + 1);
}

}  // namespace korvane
