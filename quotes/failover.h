#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quotes/quote_schema.h"
#include "server/variant.h"

namespace korvane {

// A symbol that got no quote with a last price, and why, in the user's form.
struct SymbolProblem {
  std::string symbol;
  std::string reason;
  friend bool operator==(const SymbolProblem&, const SymbolProblem&) = default;
};

// One quote table a site sent, with the batch of site symbols that asked
// for it (the text of its "Downloading quotes: " status), empty if unknown.
struct SiteReply {
  std::string batch;
  Variant table;
};

// What one site's run brought: the tables in the order they arrived; and,
// when a request found the site dead (it could not be reached, or did not
// answer in time), why, and the batches it answered before: the run asked
// it no more after that.
struct SiteRun {
  std::vector<SiteReply> replies;
  std::optional<std::string> deadReason;     // "could not connect (...)", "timed out after 60 s"
  std::vector<std::string> answeredBatches;  // with a dead site: the batches asked and answered
};

// Runs one site's download exactly as the server drives it: its batches,
// one request at a time, until the site is found dead. A site that fails
// otherwise simply sends no tables.
class SiteDownloads {
 public:
  virtual ~SiteDownloads() = default;
  virtual SiteRun Download(std::int32_t site, const std::vector<std::string>& hostSymbols) = 0;
};

struct FetchResult {
  std::vector<Quote> quotes;  // in the order of the requested symbols
  std::vector<SymbolProblem> problems;
};

// Asks the first site for every symbol, then each next site only for the
// symbols that have no quote with a last price yet. A quote keeps the
// symbol as the user wrote it, names the site it came from and has its
// trade time read in the market of that symbol; a symbol that no site
// quoted is a problem, with each site's reason when there were several
// (and the site's name with the reason of a dead site in any case:
// "canoe: timed out after 60 s").
FetchResult FetchWithFailover(const std::vector<std::int32_t>& sites,
                              const std::vector<std::string>& symbols, SiteDownloads& downloads,
                              const MarketClock& clock);

}  // namespace korvane
