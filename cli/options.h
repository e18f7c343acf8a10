#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/config_file.h"
#include "cli/quote_output.h"
#include "ports/platform.h"
#include "quotes/price_db.h"
#include "sites/site_table.h"

namespace korvane {

struct CliOptions {
  std::int32_t site = kNoWebSite;               // the first of `sites`
  std::vector<std::int32_t> sites;              // --site a,b,c: in order of preference
  bool normalize = false;                       // the common columns for one site
  std::optional<PriceFormat> priceFormat;       // --format ledger or beancount
  PriceNames names;                             // --commodity, --currency
  std::string appendTo;                         // --append FILE: the price entries go there
  bool clobber = false;                         // --clobber: append prices the file has already
  int timeoutSeconds = kDefaultTimeoutSeconds;  // --timeout: for each request
  bool formatGiven = false;                     // then the configuration file's does not count
  std::vector<std::string> symbols;
  std::vector<std::string> symbolFiles;  // "-" is standard input
  OutputFormat format = OutputFormat::kTable;
  std::vector<std::string> fields;  // the columns to print; empty: every field
  bool verbose = false;
  bool quiet = false;
  bool showOriginal = false;
  bool useBus = false;
  bool help = false;
  bool version = false;
};

// Parses `korvane [quote] ...` the GNU way (long options with "=" or a
// separate value, short options, "--" ending the options); returns nothing
// and sets `error` for a usage error. `args` excludes the program name. The
// command word may be left out: `korvane T:ABC` is `korvane quote T:ABC`,
// and `korvane help` is `korvane --help`. Every argument must be text in
// the locale's encoding (UTF-8 in the C locale); the options get it as
// UTF-8. What the command line leaves open comes from `config`: the sites,
// the format, the fields.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error,
                                          const ConfigFile& config = {});

// Splits a text of symbols at blanks, line ends, other control characters
// and "+", dropping empties.
std::vector<std::string> SplitSymbolText(const std::string& text);

// The same for a symbol file or a list, where "#" starts a comment that
// runs to the end of its line.
std::vector<std::string> SplitSymbolFile(const std::string& text);

// A file name given as an argument (read as UTF-8) as the system names the
// file: the same bytes, but in a locale of another encoding.
std::string LocalFileName(const std::string& utf8);

// What `korvane --help` and `korvane --version` print.
std::string CliHelp();
std::string CliVersion();

// Exit statuses of the command.
inline constexpr int kExitAllQuoted = 0;
inline constexpr int kExitNoneQuoted = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSomeQuoted = 3;
inline constexpr int kExitInterrupted = 130;

}  // namespace korvane
