#pragma once

#include <cstdint>
#include <functional>
#include <map>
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
  bool quiet = false;  // no problem lines
};

// Fetches the symbols through the sites in turn, then prints either the
// price entries on `out` or the quotes through `printTable` (a quote table
// in the common columns), and each symbol left without a quote or an entry
// on `err`. Returns the exit status: 0 every symbol got one, 3 some did, 1
// none did.
int RunSchemaCommand(const SchemaOptions& options, const std::vector<std::string>& symbols,
                     SiteDownloads& downloads,
                     const std::function<void(const Variant&)>& printTable, std::ostream& out,
                     std::ostream& err, const CalendarDate& today);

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
