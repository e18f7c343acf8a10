#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/quote_output.h"
#include "sites/site_table.h"

namespace korvane {

struct CliOptions {
  std::int32_t site = kNoWebSite;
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

// Parses `korvane quote ...` the GNU way (long options with "=" or a
// separate value, short options, "--" ending the options); returns nothing
// and sets `error` for a usage error. `args` excludes the program name.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

// Splits a text of symbols at blanks, line ends and "+", dropping empties.
std::vector<std::string> SplitSymbolText(const std::string& text);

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
