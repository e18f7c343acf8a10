#include "server/shared_state.h"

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

void WriteSiteProfile(std::int32_t webSite, std::int32_t batchSize, std::string quoteUrl) {
  gQuoteUrl = std::move(quoteUrl);
  gBatchSize = batchSize;
  gWebSite = webSite;
}

}  // namespace korvane
