#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/quote_output.h"
#include "quotes/price_db.h"
#include "util/web_sites.h"

namespace korvane {

struct CliOptions {
  std::int32_t site = kNoWebSite;          // the first of `sites`
  std::vector<std::int32_t> sites;         // --site a,b,c: in order of preference
  bool normalize = false;                  // the common columns for one site
  std::optional<PriceFormat> priceFormat;  // --format ledger or beancount
  PriceNames names;                        // --commodity, --currency
  bool formatGiven = false;                // what the configuration file may not override
  std::vector<std::string> symbols;
  std::vector<std::string> symbolFiles;  // "-" is standard input
  OutputFormat format = OutputFormat::kTable;
  bool verbose = false;
  bool showOriginal = false;
  bool useBus = false;
  bool help = false;
};

// Parses `korvane quote ...`; returns nothing and sets `error` for a usage
// error. `args` excludes the program name.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

// Chooses the output format by name: table, csv, json, ledger or beancount.
bool ChooseFormat(const std::string& name, CliOptions& options, std::string& error);

// Splits a text of symbols at blanks, line ends and "+", dropping empties.
std::vector<std::string> SplitSymbolText(const std::string& text);

extern const char kCliHelp[];

}  // namespace korvane
