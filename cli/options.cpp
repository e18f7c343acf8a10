#include "cli/options.h"

#include <glib.h>

#include <array>
#include <memory>
#include <string_view>

#include "cli/failover_run.h"
#include "quotes/site_names.h"
#include "sites/site_table.h"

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

// One site, or several in order of preference: "yahoo,stockwatch".
bool ChooseSites(CliOptions& options, const char* value, std::string& error) {
  if (!ParseSiteList(value, options.sites, error)) return false;
  options.site = options.sites.front();
  return true;
}

bool ChooseFormatByName(CliOptions& options, std::string_view value, std::string& error) {
  for (const FormatName& format : kFormats) {
    if (value == format.name) {
      options.format = format.format;
      options.priceFormat.reset();
      return true;
    }
  }
  if (value == "ledger" || value == "beancount") {
    options.priceFormat = value == "ledger" ? PriceFormat::kLedger : PriceFormat::kBeancount;
    return true;
  }
  error = "unknown format: " + std::string(value) + " (table, csv, json, ledger or beancount)";
  return false;
}

bool ChooseFormat(CliOptions& options, const char* value, std::string& error) {
  options.formatGiven = true;
  return ChooseFormatByName(options, value, error);
}

bool ChooseCommodity(CliOptions& options, const char* value, std::string& error) {
  return ParseNameChoice(value, options.names.commodities, error);
}

// A currency for every symbol ("CAD"), or for one ("T:ABC=USD").
bool ChooseCurrency(CliOptions& options, const char* value, std::string& error) {
  if (std::string_view(value).find('=') != std::string_view::npos)
    return ParseNameChoice(value, options.names.currencies, error);
  if (*value == '\0') {
    error = "--currency needs a currency";
    return false;
  }
  options.names.currency = value;
  return true;
}

bool ChooseFields(CliOptions& options, const char* value, std::string& error) {
  options.fields.clear();
  gchar** names = g_strsplit(value, ",", -1);
  for (gchar** name = names; *name != nullptr; ++name) {
    g_strstrip(*name);
    if (**name != '\0') options.fields.emplace_back(*name);
  }
  g_strfreev(names);
  if (options.fields.empty()) error = "--fields needs at least one field name";
  return !options.fields.empty();
}

bool AddFile(CliOptions& options, const char* value, std::string&) {
  options.symbolFiles.emplace_back(value);
  return true;
}

template <bool CliOptions::*flag>
bool Set(CliOptions& options, const char*, std::string&) {
  options.*flag = true;
  return true;
}

// One row per option: adding an option is adding a row here and a field to
// CliOptions.
struct OptionRow {
  const char* longName;
  char shortName;           // 0: none
  const char* valueName;    // null: the option takes no value
  const char* description;  // as --help shows it
  bool (*apply)(CliOptions& options, const char* value, std::string& error);
};

// Set before the table below, which points into it.
const std::string kSiteHelp = "The site: " + SiteNameList(", ") + "; or a list";

const std::array<OptionRow, 13> kOptions{{
    {"site", 's', "SITE[,SITE...]", kSiteHelp.c_str(), ChooseSites},
    {"format", 'f', "FORMAT", "table (default), csv, json, ledger, beancount", ChooseFormat},
    {"normalize", 0, nullptr, "Print the common columns of all sites", Set<&CliOptions::normalize>},
    {"commodity", 0, "SYMBOL=NAME", "SYMBOL's commodity name in price entries", ChooseCommodity},
    {"currency", 0, "[SYMBOL=]CUR", "The currency of all price entries, or SYMBOL's",
     ChooseCurrency},
    {"fields", 0, "LIST", "The columns to print: Symbol,Last,...", ChooseFields},
    {"file", 0, "FILE", "Read more symbols from FILE (- for standard input)", AddFile},
    {"verbose", 'v', nullptr, "Print the server's status texts", Set<&CliOptions::verbose>},
    {"quiet", 'q', nullptr, "Print no warnings", Set<&CliOptions::quiet>},
    {"show-original", 0, nullptr, "Save the site's last reply and show it in a window",
     Set<&CliOptions::showOriginal>},
    {"bus", 0, nullptr, "Use korvane-server over the session bus", Set<&CliOptions::useBus>},
    {"help", 'h', nullptr, "Show this help and exit", Set<&CliOptions::help>},
    {"version", 0, nullptr, "Show the version and exit", Set<&CliOptions::version>},
}};

constexpr char kSummary[] =
    "Fetches current quotes for the symbols from one quote site and prints them.\n"
    "Symbols are written as the host writes them: an exchange letter, a colon and\n"
    "the code (T:ABC Toronto, Q:ABCD NASDAQ, Z:IBM New York, A: Alberta,\n"
    "M: Montreal, V: Vancouver), or an index such as I:$INDU or T:TI0000.";

constexpr char kDescription[] =
    "--site is required, here or in the configuration file. Symbols come from\n"
    "the command line, from --file, or from standard input when no symbol is\n"
    "given and it is not a terminal; they are separated by blanks, line ends or\n"
    "\"+\". @NAME stands for the symbols of the list NAME of the configuration\n"
    "file.\n"
    "\n"
    "Several sites (--site yahoo,stockwatch,canoe): the first site is asked for\n"
    "every symbol, each next one only for the symbols still without a quote with\n"
    "a last price. Every row says which site it came from, in the common columns\n"
    "of all sites: Symbol, Site, Last, Change, ChangePercent, Bid, Ask, Open,\n"
    "DayHi, DayLo, YearHi, YearLo, Volume (in shares), LastTraded (ISO 8601 where\n"
    "the site gives a date, HH:MM where it gives a time alone), Currency (CAD for\n"
    "T:, A:, M:, V:; USD for Q:, Z:; none for an index). --normalize prints\n"
    "these columns for one site too.\n"
    "\n"
    "--format ledger writes price entries \"P 2026-12-16 12:35:00 ABC 14.19 CAD\",\n"
    "--format beancount \"2026-12-16 price ABC 14.19 CAD\": the commodity is the\n"
    "symbol's code without its exchange, made valid for the format (ledger\n"
    "quotes a code that is not all letters; beancount keeps capitals, digits\n"
    "and ' . _ -); --commodity and --currency choose others. A symbol without a\n"
    "last price or a currency (an index), or whose commodity an earlier symbol\n"
    "already has, writes no entry and is reported.\n"
    "\n"
    "Configuration file: $XDG_CONFIG_HOME/korvane/korvane.conf, a key file with\n"
    "a [quote] group (sites, format, fields) and a [lists] group of named\n"
    "symbol lists (portfolio = T:ABC Q:ABCD). Options given here win.\n"
    "\n"
    "Output: one table, CSV or JSON for the whole run, with one field list: the\n"
    "fields of the site's tables in the site's order. --fields chooses the\n"
    "columns and their order for every format (field names are matched\n"
    "ignoring case). JSON is one object {\"fields\": [...], \"rows\": [{...}]};\n"
    "a cell the site marked as having no value is null, a cell the site left\n"
    "out is absent from its row. Table columns are as wide as a terminal shows\n"
    "their text.\n"
    "\n"
    "Problems go to standard error, one line each, prefixed \"korvane:\": a\n"
    "failed request with the transfer's error text, the server's messages\n"
    "(\"korvane: warning: ...\"), and each requested symbol that got no quote,\n"
    "with the reason: \"unknown symbol\", \"changed to T:NEW\", \"no quote\n"
    "returned\", \"declined by the site's symbol rules\" or \"no last price\" (the\n"
    "site's row has no Last). A row that holds only the site's message is\n"
    "reported that way and not printed. --quiet keeps these lines back. No\n"
    "dialog is ever opened: only --show-original opens a window (when there is\n"
    "a display), and then waits until it is closed.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM prints the rows received so far and ends the\n"
    "command with status 130.\n"
    "\n"
    "The proxy comes from the http_proxy and no_proxy environment variables.\n"
    "With --bus the server uses the environment the bus started it with.\n"
    "\n"
    "Exit status:\n"
    "  0    every requested symbol got a quote with a last price\n"
    "  1    no requested symbol did, or the run failed\n"
    "  2    a usage error, or a symbol file that cannot be read\n"
    "  3    some requested symbols got a quote and some did not\n"
    "  130  interrupted by Ctrl-C (SIGINT) or SIGTERM\n"
    "\n"
    "Examples:\n"
    "  korvane quote -s yahoo T:ABC Q:ABCD 'I:$INDU'\n"
    "  korvane quote --site=canoe -f csv T:ABC Z:AB > quotes.csv\n"
    "  korvane quote -s yahoo --fields Symbol,Last,Change T:ABC Q:ABCD\n"
    "  korvane quote -s yahoo,stockwatch,canoe T:ABC V:LNX\n"
    "  korvane quote -s yahoo,canoe -f ledger T:ABC Z:AB >> prices.ledger\n"
    "  korvane quote @portfolio\n"
    "  echo \"T:ABC T:DEF\" | korvane quote --site stockwatch --format json\n";

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptions) {
    if ((name.starts_with("--") && name.substr(2) == row.longName) ||
        (name.size() == 2 && name[0] == '-' && name[1] == row.shortName && row.shortName != 0))
      return &row;
  }
  return nullptr;
}

struct ParseState {
  CliOptions options;
};

gboolean OnOption(const gchar* name, const gchar* value, gpointer data, GError** error) {
  auto& state = *static_cast<ParseState*>(data);
  const OptionRow* row = FindOption(name);
  std::string why = std::string("unknown option ") + name;
  if (row != nullptr && row->apply(state.options, value != nullptr ? value : "", why)) return TRUE;
  g_set_error_literal(error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE, why.c_str());
  return FALSE;
}

struct ContextDeleter {
  void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
using ContextPtr = std::unique_ptr<GOptionContext, ContextDeleter>;

// The option context over the table. GLib's own --help is off: parsing
// never prints or exits, and --help is an option like the others.
ContextPtr NewContext(ParseState* state, gchar*** remaining) {
  static const std::vector<GOptionEntry> entries = [] {
    std::vector<GOptionEntry> list;
    for (const OptionRow& row : kOptions) {
      list.push_back({row.longName, row.shortName,
                      row.valueName != nullptr ? G_OPTION_FLAG_NONE : G_OPTION_FLAG_NO_ARG,
                      G_OPTION_ARG_CALLBACK, reinterpret_cast<gpointer>(&OnOption), row.description,
                      row.valueName});
    }
    list.push_back(
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_STRING_ARRAY, nullptr, nullptr, nullptr});
    list.push_back({});
    return list;
  }();
  std::vector<GOptionEntry> mine = entries;
  mine[mine.size() - 2].arg_data = remaining;
  ContextPtr context(g_option_context_new("quote [SYMBOL...]"));
  g_option_context_set_help_enabled(context.get(), FALSE);
  g_option_context_set_summary(context.get(), kSummary);
  g_option_context_set_description(context.get(), kDescription);
  GOptionGroup* group = g_option_group_new("korvane", "", "", state, nullptr);
  g_option_group_add_entries(group, mine.data());
  g_option_context_set_main_group(context.get(), group);
  return context;
}

// The configuration file's defaults for what the command line left open.
bool ApplyConfigFile(CliOptions& options, const ConfigFile& config, std::string& error) {
  if (options.sites.empty() && !config.sites.empty()) {
    std::string names;
    for (const std::string& site : config.sites)
      names += (names.empty() ? "" : ",") + site;
    if (!ChooseSites(options, names.c_str(), error)) return false;
  }
  if (!options.formatGiven && !config.format.empty() &&
      !ChooseFormatByName(options, config.format, error)) {
    error = ConfigFilePath() + ": " + error;
    return false;
  }
  if (options.fields.empty()) options.fields = config.fields;
  return true;
}

}  // namespace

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

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error,
                                          const ConfigFile& config) {
  ParseState state;
  gchar** remaining = nullptr;
  const ContextPtr context = NewContext(&state, &remaining);
  std::vector<gchar*> argv{const_cast<gchar*>("korvane")};
  for (const std::string& arg : args)
    argv.push_back(const_cast<gchar*>(arg.c_str()));
  argv.push_back(nullptr);
  // GLib rearranges the vector it is given, so it gets a copy of ours.
  gchar** strv = g_strdupv(argv.data());
  GError* failure = nullptr;
  const bool parsed = g_option_context_parse_strv(context.get(), &strv, &failure);
  g_strfreev(strv);
  std::vector<std::string> words;
  for (gchar** word = remaining; word != nullptr && *word != nullptr; ++word)
    words.emplace_back(*word);
  g_strfreev(remaining);
  if (!parsed) {
    error = failure->message;
    g_error_free(failure);
    return std::nullopt;
  }
  CliOptions& options = state.options;
  if (options.help || options.version) return options;
  if (words.empty()) {
    error = "missing command (quote)";
    return std::nullopt;
  }
  if (words.front() != "quote") {
    error = "unknown command: " + words.front();
    return std::nullopt;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-") {
      options.symbolFiles.push_back("-");
    } else {
      options.symbols.push_back(words[i]);
    }
  }
  if (!ApplyConfigFile(options, config, error)) return std::nullopt;
  if (options.site == kNoWebSite) {
    error = "--site is required (" + SiteNameList(" or ") + ")";
    return std::nullopt;
  }
  if (options.priceFormat && !CheckPriceNames(options.names, *options.priceFormat, error))
    return std::nullopt;
  // The saved reply is one site's last one; a run over several sites, or
  // one whose rows are rewritten, has no single reply to show.
  if (options.showOriginal &&
      (options.sites.size() > 1 || options.normalize || options.priceFormat)) {
    error = "--show-original goes with one site's own table only";
    return std::nullopt;
  }
  return options;
}

std::string CliHelp() {
  ParseState state;
  gchar** remaining = nullptr;
  if (g_get_prgname() == nullptr) g_set_prgname("korvane");
  const ContextPtr context = NewContext(&state, &remaining);
  gchar* text = g_option_context_get_help(context.get(), TRUE, nullptr);
  std::string help = text;
  g_free(text);
  // The usage on the line of its heading, and plain dots: what terminals of
  // any encoding and help2man (which makes the manual page from this) read.
  if (help.starts_with("Usage:\n  ")) help.replace(0, 9, "Usage: ");
  for (std::size_t at; (at = help.find("…")) != std::string::npos;)
    help.replace(at, std::string_view("…").size(), "...");
  return help;
}

std::string CliVersion() {
  return "korvane (Korvane) " KORVANE_VERSION "\n";
}

}  // namespace korvane
