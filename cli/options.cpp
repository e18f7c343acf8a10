#include "cli/options.h"

#include <array>

#include "cli/failover_run.h"
#include "util/web_sites.h"

namespace korvane {
namespace {

struct FormatName {
  const char* name;
  OutputFormat format;
};
constexpr std::array<FormatName, 3> kFormats{{
    {"table", OutputFormat::kTable},
    {"csv", OutputFormat::kCsv},
    {"json", OutputFormat::kJson},
}};

}  // namespace

bool ChooseFormat(const std::string& name, CliOptions& options, std::string& error) {
  for (const FormatName& format : kFormats) {
    if (name == format.name) {
      options.format = format.format;
      options.priceFormat.reset();
      return true;
    }
  }
  if (name == "ledger" || name == "beancount") {
    options.priceFormat = name == "ledger" ? PriceFormat::kLedger : PriceFormat::kBeancount;
    return true;
  }
  error = "unknown format: " + name + " (table, csv, json, ledger or beancount)";
  return false;
}

const char kCliHelp[] = R"(Usage: korvane quote --site SITE [OPTION...] [SYMBOL...]

Fetches current quotes for the symbols from one quote site and prints them.
Symbols are written as the host writes them: an exchange letter, a colon and
the code (T:ABC Toronto, Q:ABCD NASDAQ, Z:IBM New York, A: Alberta,
M: Montreal, V: Vancouver), or an index such as I:$INDU or T:TI0000.

Options:
  --site SITE        the quote site: stockwatch, yahoo or canoe (required)
  --file FILE        read more symbols from FILE ("-" for standard input),
                     separated by blanks, line ends or "+"; standard input is
                     also read when no symbol is given and it is not a terminal
  --format FORMAT    table (aligned, the default), csv, or json (a list of
                     tables {"fields": [...], "rows": [{...}]}; a Null cell is
                     null, a cell the site left empty is absent from its row)
  --verbose          print every status text of the server on standard error
  --show-original    save the last reply the site sent and show it in a window
                     when there is a display (without --bus, the path of the
                     saved file is printed on standard error)
  --bus              use korvane-server over the session bus instead of running
                     the server inside this program
  --help             show this help

The proxy comes from the http_proxy and no_proxy environment variables.

Exit status: 0 when at least one quote arrived, 1 when none did, 2 for a
usage error.

Examples:
  korvane quote --site yahoo T:ABC Q:ABCD 'I:$INDU'
  korvane quote --site canoe --format csv T:ABC Z:AB > quotes.csv
  echo "T:ABC T:DEF" | korvane quote --site stockwatch --format json
)";

std::vector<std::string> SplitSymbolText(const std::string& text) {
  std::vector<std::string> symbols;
  std::string current;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '+') {
      if (!current.empty()) symbols.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) symbols.push_back(std::move(current));
  return symbols;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string& error) {
  CliOptions options;
  std::size_t i = 0;
  auto value = [&](const std::string& option) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      error = option + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    options.help = true;
    return options;
  }
  if (args.empty() || args[0] != "quote") {
    error = args.empty() ? "missing command (quote)" : "unknown command: " + args[0];
    return std::nullopt;
  }
  for (i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--site") {
      const auto names = value(arg);
      if (!names || !ParseSiteList(*names, options.sites, error)) return std::nullopt;
      options.site = options.sites.front();
    } else if (arg == "--format") {
      const auto name = value(arg);
      if (!name || !ChooseFormat(*name, options, error)) return std::nullopt;
      options.formatGiven = true;
    } else if (arg == "--normalize") {
      options.normalize = true;
    } else if (arg == "--commodity") {
      const auto choice = value(arg);
      if (!choice || !ParseNameChoice(*choice, options.names.commodities, error))
        return std::nullopt;
    } else if (arg == "--currency") {
      const auto choice = value(arg);
      if (!choice) return std::nullopt;
      if (choice->find('=') == std::string::npos) {
        options.names.currency = *choice;
      } else if (!ParseNameChoice(*choice, options.names.currencies, error)) {
        return std::nullopt;
      }
    } else if (arg == "--file") {
      const auto file = value(arg);
      if (!file) return std::nullopt;
      options.symbolFiles.push_back(*file);
    } else if (arg == "--verbose" || arg == "-v") {
      options.verbose = true;
    } else if (arg == "--show-original") {
      options.showOriginal = true;
    } else if (arg == "--bus") {
      options.useBus = true;
    } else if (arg == "--") {
      for (++i; i < args.size(); ++i)
        options.symbols.push_back(args[i]);
    } else if (arg.starts_with("-") && arg != "-") {
      error = "unknown option: " + arg;
      return std::nullopt;
    } else if (arg == "-") {
      options.symbolFiles.push_back("-");
    } else {
      options.symbols.push_back(arg);
    }
  }
  return options;
}

}  // namespace korvane
