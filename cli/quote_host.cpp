#include "cli/quote_host.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "sites/canoe.h"
#include "sites/stockwatch.h"
#include "sites/yahoo.h"
#include "util/symbols.h"

namespace korvane {
namespace {

constexpr std::string_view kDownloading = "Downloading quotes: ";

int BatchSize(std::int32_t site) {
  switch (site) {
    case vlStockwatch:
      return kStockwatchBatchSize;
    case vlYahoo:
      return kYahooBatchSize;
    default:
      return kCanoeBatchSize;
  }
}

}  // namespace

int CountBatches(const std::vector<std::string>& symbols, std::int32_t site) {
  int accepted = 0;
  for (const std::string& symbol : symbols) {
    if (!ToSiteSymbol(symbol, site).empty()) ++accepted;
  }
  return (accepted + BatchSize(site) - 1) / BatchSize(site);
}

QuoteHost::QuoteHost(bool verbose, int batchTotal)
    : verbose_(verbose), progress_(isatty(STDERR_FILENO) && !verbose), batchTotal_(batchTotal) {}

void QuoteHost::StatusChange(const std::string& txtStatus) {
  if (verbose_) std::cerr << txtStatus << '\n';
  if (txtStatus.starts_with(kDownloading)) ShowProgress(txtStatus.substr(kDownloading.size()));
}

void QuoteHost::DownloadComplete(const Variant& vQuotes) {
  output_.Add(vQuotes);
}

void QuoteHost::DownloadAllDone() {
  ClearProgress();
  done_ = true;
}

void QuoteHost::ShowProgress(const std::string& batch) {
  ++batchNumber_;
  if (!progress_) return;
  std::string line = "Fetching batch " + std::to_string(batchNumber_) + " of " +
                     std::to_string(std::max(batchTotal_, batchNumber_)) + ": " + batch;
  if (line.size() > 78) line = line.substr(0, 75) + "...";
  std::cerr << "\r\033[K" << line << std::flush;
}

void QuoteHost::ClearProgress() {
  if (progress_ && batchNumber_ > 0) std::cerr << "\r\033[K" << std::flush;
}

}  // namespace korvane
