#include "server/shared_state.h"

#include "util/list_walk.h"

namespace korvane {

std::shared_ptr<IProcessing> gProcessor;
Variant gQuotes;
std::string gQuoteUrl;
std::int32_t gBatchSize = 0;
std::int32_t gWebSite = 0;

void ResetSharedState() {
  gProcessor.reset();
  gQuotes = Variant();
  gQuoteUrl.clear();
  gBatchSize = 0;
  gWebSite = 0;
}

Variant& QuoteCell(std::int32_t field, std::int32_t row) {
  return gQuotes.AsArray().At(field, row);
}

void WriteSiteProfile(std::int32_t webSite, std::int32_t batchSize, std::string quoteUrl) {
  gQuoteUrl = std::move(quoteUrl);
  gBatchSize = batchSize;
  gWebSite = webSite;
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
