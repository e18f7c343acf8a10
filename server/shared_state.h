#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/processing.h"
#include "server/variant.h"

namespace korvane {

// The value of gWebSite while no site is chosen.
inline constexpr std::int32_t kNoWebSite = -1;

// Process-wide state, shared by every QuoteServer of the process. Everything
// runs on one thread, so plain globals are enough.
extern std::shared_ptr<IProcessing> gProcessor;
extern Variant gQuotes;          // Empty, Null, or the quote table
extern std::string gQuoteUrl;    // request URL prefix of the chosen site
extern std::int32_t gBatchSize;  // symbols per request of the chosen site
extern std::int32_t gWebSite;    // a site number, or kNoWebSite

// Puts the shared state back to its values at process start (for tests and
// for a process that hosts several independent runs).
void ResetSharedState();

// Writes a site's profile into the shared state: what a processor does first
// when it is created.
void WriteSiteProfile(std::int32_t webSite, std::int32_t batchSize, std::string quoteUrl);

}  // namespace korvane
