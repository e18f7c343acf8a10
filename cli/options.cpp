#include "cli/options.h"

#include <array>

#include "util/web_sites.h"

namespace korvane {
namespace {

struct SiteName {
  const char* name;
  std::int32_t site;
};
constexpr std::array<SiteName, 3> kSites{{
    {"stockwatch", vlStockwatch},
    {"yahoo", vlYahoo},
    {"canoe", vlCanoe},
}};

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
      const auto name = value(arg);
      if (!name) return std::nullopt;
      options.site = kNoWebSite;
      for (const SiteName& site : kSites) {
        if (*name == site.name) options.site = site.site;
      }
      if (options.site == kNoWebSite) {
        error = "unknown site: " + *name + " (stockwatch, yahoo or canoe)";
        return std::nullopt;
      }
    } else if (arg == "--format") {
      const auto name = value(arg);
      if (!name) return std::nullopt;
      bool known = false;
      for (const FormatName& format : kFormats) {
        if (*name == format.name) {
          options.format = format.format;
          known = true;
        }
      }
      if (!known) {
        error = "unknown format: " + *name + " (table, csv or json)";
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
  if (!options.help && options.site == kNoWebSite) {
    error = "--site is required (stockwatch, yahoo or canoe)";
    return std::nullopt;
  }
  return options;
}

}  // namespace korvane
