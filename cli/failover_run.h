#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "quotes/failover.h"
#include "quotes/price_db.h"

namespace korvane {

// A run in the common columns: several sites, --normalize, or a price
// format.
struct SchemaOptions {
  std::vector<std::int32_t> sites;         // in order of preference
  std::optional<PriceFormat> priceFormat;  // none: the table formats
  PriceNames names;
  std::string appendTo;  // the price entries go to this file, not to `out`
  bool clobber = false;  // ... even those it holds already
  bool quiet = false;    // no problem lines
};

// Prints what a run fetched: either the price entries on `out` (or added
// to the file to append to, saying how many) or the quotes through
// `printTable` (a quote table in the common columns), then each symbol left
// without a quote or an entry on `err` (unless quiet). Returns the exit
// status for `requested` distinct symbols: 0 every symbol got one, 3 some
// did, 1 none did or the file could not take the entries.
int PrintSchemaResult(const SchemaOptions& options, const FetchResult& result,
                      std::size_t requested, const std::function<void(const Variant&)>& printTable,
                      std::ostream& out, std::ostream& err, const MarketClock& clock);

// The quote tables each site has sent so far, kept as they come so that an
// interruption can still print them: Replay() is a SiteDownloads that hands
// each site's tables back, and nothing for a site not reached yet. Safe to
// use from two threads.
class ReceivedReplies {
 public:
  void Add(std::int32_t site, const SiteReply& reply);
  std::unique_ptr<SiteDownloads> Replay() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::vector<SiteReply>> replies_;
};

// Parses a list of site names ("yahoo,stockwatch"); false with `error` set
// for an unknown or repeated name or an empty list.
bool ParseSiteList(const std::string& text, std::vector<std::int32_t>& sites, std::string& error);

// Parses "T:ABC=ABC" into `names` (symbol to name); false with `error` set
// when the text has no "=", or an empty side.
bool ParseNameChoice(const std::string& text, std::map<std::string, std::string>& names,
                     std::string& error);

// Checks the names the user chose against the format; false with `error`
// naming the first that the format cannot take.
bool CheckPriceNames(const PriceNames& names, PriceFormat format, std::string& error);

// "korvane: SYMBOL: reason" for each problem.
void ReportProblems(const std::vector<SymbolProblem>& problems, std::ostream& err);

// 0 when every requested symbol got what it asked for, 3 when some did, 1
// when none did.
int OutcomeStatus(std::size_t requested, std::size_t problems);

}  // namespace korvane
