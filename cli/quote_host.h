#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/quote_output.h"
#include "server/quote_server.h"

namespace korvane {

// The terminal as a host: collects the quote tables, shows the status texts
// when asked, and a progress line on a terminal.
class QuoteHost : public QuoteServerEvents {
 public:
  QuoteHost(bool verbose, int batchTotal);

  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  const bool& Done() const { return done_; }
  const QuoteOutput& Output() const { return output_; }

 private:
  void ShowProgress(const std::string& batch);
  void ClearProgress();

  bool verbose_;
  bool progress_;
  int batchTotal_;
  int batchNumber_ = 0;
  bool done_ = false;
  QuoteOutput output_;
};

// How many requests the symbols make on a site: what the progress counts to.
int CountBatches(const std::vector<std::string>& symbols, std::int32_t site);

}  // namespace korvane
