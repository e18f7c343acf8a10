#include "cli/options.h"

#include <glib.h>

#include <array>
#include <charconv>
#include <cstdio>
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
  if (ParseNameChoice(value, options.names.commodities, error)) return true;
  error = "--commodity expects SYMBOL=NAME, not '" + std::string(value) + "'";
  return false;
}

// A currency for every symbol ("CAD"), or for one ("T:ABC=USD"). A symbol
// alone is a currency forgotten, not a currency named "T:ABC".
bool ChooseCurrency(CliOptions& options, const char* value, std::string& error) {
  const std::string_view text(value);
  if (text.find('=') == std::string_view::npos && !text.empty() &&
      text.find(':') == std::string_view::npos) {
    options.names.currency = value;
    return true;
  }
  if (text.find('=') != std::string_view::npos &&
      ParseNameChoice(value, options.names.currencies, error))
    return true;
  error = "--currency expects CUR or SYMBOL=CUR, not '" + std::string(value) + "'";
  return false;
}

bool ChooseTimeout(CliOptions& options, const char* value, std::string& error) {
  constexpr int kLongest = 3600;
  const std::string_view text(value);
  int seconds = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
      seconds < 1 || seconds > kLongest) {
    error = "--timeout expects whole seconds from 1 to " + std::to_string(kLongest) + ", not '" +
            std::string(value) + "'";
    return false;
  }
  options.timeoutSeconds = seconds;
  return true;
}

bool ChooseAppend(CliOptions& options, const char* value, std::string& error) {
  if (*value == '\0') {
    error = "--append needs a file";
    return false;
  }
  options.appendTo = value;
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

const std::array<OptionRow, 16> kOptions{{
    {"site", 's', "SITE[,SITE...]", kSiteHelp.c_str(), ChooseSites},
    {"format", 'f', "FORMAT", "table (default), csv, json, ledger, beancount", ChooseFormat},
    {"normalize", 0, nullptr, "Print the common columns of all sites", Set<&CliOptions::normalize>},
    {"commodity", 0, "SYMBOL=NAME", "SYMBOL's commodity name in price entries", ChooseCommodity},
    {"currency", 0, "[SYMBOL=]CUR", "The currency of all price entries, or SYMBOL's",
     ChooseCurrency},
    {"append", 0, "FILE", "Add the price entries FILE lacks to FILE", ChooseAppend},
    {"clobber", 0, nullptr, "With --append, add those FILE has already too",
     Set<&CliOptions::clobber>},
    {"fields", 0, "LIST", "The columns to print: Symbol,Last,...", ChooseFields},
    {"file", 0, "FILE", "Read more symbols from FILE (- for standard input)", AddFile},
    {"timeout", 0, "SECONDS", "Give up a request after SECONDS (default 60)", ChooseTimeout},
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
    "The command word \"quote\" may be left out (korvane -s yahoo T:ABC);\n"
    "\"korvane help\" and korvane alone at a terminal show this help.\n"
    "\n"
    "--site is required, here or in the configuration file. Symbols come from\n"
    "the command line, from --file, or from standard input when no symbol is\n"
    "given and it is not a terminal; they are separated by blanks, line ends or\n"
    "\"+\", and in a file \"#\" starts a comment to the end of its line. A symbol\n"
    "named twice is asked for and printed once. @NAME stands for the symbols of\n"
    "the list NAME of the configuration file. Arguments are text in the\n"
    "locale's encoding (UTF-8 in the C locale).\n"
    "\n"
    "Several sites (--site yahoo,stockwatch,canoe): the first site is asked for\n"
    "every symbol, each next one only for the symbols still without a quote with\n"
    "a last price. A site that cannot be reached, or does not answer a request\n"
    "within --timeout, is asked no more in that run: its remaining symbols go to\n"
    "the next site, or are reported (\"canoe: could not connect (...)\",\n"
    "\"canoe: timed out after 60 s\"). Every row says which site it came from,\n"
    "in the common columns of all sites: Symbol, Site, Last, Change,\n"
    "ChangePercent, Bid, Ask, Open, DayHi, DayLo, YearHi, YearLo, Volume (in\n"
    "shares), LastTraded, Currency (CAD for T:, A:, M:, V:; USD for Q:, Z:; none\n"
    "for an index). --normalize prints these columns for one site too, and so\n"
    "does asking for Site or Currency with --fields.\n"
    "\n"
    "LastTraded is the moment of the last trade in its market's time, ISO 8601\n"
    "with the offset (2026-12-17T23:50:00-05:00), or the day alone\n"
    "(2026-12-13): Toronto for T:, V:, A:, M:, New York for Q:, Z:, I: and a\n"
    "symbol without exchange. A time the site gives alone is dated to the\n"
    "latest weekday on which it is not after now (holidays are not known). A\n"
    "trade time that does not read leaves LastTraded empty.\n"
    "\n"
    "--format ledger writes price entries \"P 2026-12-16 12:35:00 ABC 14.19 CAD\",\n"
    "--format beancount \"2026-12-16 price ABC 14.19 CAD\", dated by the trade in\n"
    "its market's time (a quote without a trade time by the market's latest\n"
    "session that has opened): the commodity is the symbol's code without its\n"
    "exchange, made valid for the format (ledger quotes a code that is not all\n"
    "letters; beancount keeps capitals, digits and ' . _ -); --commodity and\n"
    "--currency choose others. A symbol without a last price or a currency (an\n"
    "index), whose commodity an earlier symbol already has, or whose trade date\n"
    "does not read, writes no entry and is reported. --append FILE adds the\n"
    "entries to FILE instead (a missing file is an empty one): those whose\n"
    "commodity and day (for ledger also the time) FILE has a price for already\n"
    "are left out, unless --clobber; the others are added as whole lines and\n"
    "flushed to disk. A failure leaves FILE as it was. The run says how many\n"
    "entries it added and left out.\n"
    "\n"
    "Configuration file: $XDG_CONFIG_HOME/korvane/korvane.conf, a key file with\n"
    "a [quote] group (sites, format, fields) and a [lists] group of named\n"
    "symbol lists (portfolio = T:ABC Q:ABCD # a comment). Options given here\n"
    "win. A group or key korvane does not know is warned about.\n"
    "\n"
    "Output: one table, CSV or JSON for the whole run, with one field list: the\n"
    "fields of the site's tables in the site's order. --fields chooses the\n"
    "columns and their order for every format (field names are matched\n"
    "ignoring case). JSON is one object {\"fields\": [...], \"rows\": [{...}]};\n"
    "a cell the site marked as having no value is null, a cell the site left\n"
    "out is absent from its row. Table columns are as wide as a terminal shows\n"
    "their text. Output that cannot be written (a full disk, a closed standard\n"
    "output) is said (\"korvane: cannot write output: ...\") and fails the run.\n"
    "\n"
    "Problems go to standard error, one line each, prefixed \"korvane:\": a\n"
    "failed request with the transfer's error text, the server's messages\n"
    "(\"korvane: warning: ...\"), and each requested symbol that got no quote,\n"
    "with the reason: \"unknown symbol\", \"changed to T:NEW\", \"no quote\n"
    "returned\", \"declined by the site's symbol rules\", \"no last price\" (the\n"
    "site's row has no Last), or the site's \"could not connect (...)\" or\n"
    "\"timed out after N s\". A row that holds only the site's message is\n"
    "reported that way and not printed. --quiet keeps these lines back;\n"
    "--verbose adds the server's status texts. No dialog is ever opened: only\n"
    "--show-original opens a window (when there is a display), and then waits\n"
    "until it is closed.\n"
    "\n"
    "Ctrl-C (SIGINT) or SIGTERM prints the rows received so far and ends the\n"
    "command with status 130.\n"
    "\n"
    "The proxy comes from the http_proxy and no_proxy environment variables.\n"
    "With --bus the server uses the environment the bus started it with, and\n"
    "its own time-out of 60 s. KORVANE_TEST_NOW (Unix seconds) fixes the\n"
    "moment that trade times are dated against; it is meant for tests only.\n"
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
    "  korvane -s canoe -f csv T:ABC Z:AB > quotes.csv\n"
    "  korvane quote -s yahoo --fields Symbol,Last,Change T:ABC Q:ABCD\n"
    "  korvane quote -s yahoo,stockwatch,canoe --timeout 10 T:ABC V:LNX\n"
    "  korvane quote -s yahoo,canoe -f ledger --append prices.ledger T:ABC Z:AB\n"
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
      // The arguments are UTF-8 by now: GLib is told they are file names,
      // which it hands on as they are instead of converting them again.
      list.push_back({row.longName, row.shortName,
                      row.valueName != nullptr ? G_OPTION_FLAG_FILENAME : G_OPTION_FLAG_NO_ARG,
                      G_OPTION_ARG_CALLBACK, reinterpret_cast<gpointer>(&OnOption), row.description,
                      row.valueName});
    }
    list.push_back(
        {G_OPTION_REMAINING, 0, 0, G_OPTION_ARG_FILENAME_ARRAY, nullptr, nullptr, nullptr});
    list.push_back({});
    return list;
  }();
  std::vector<GOptionEntry> mine = entries;
  mine[mine.size() - 2].arg_data = remaining;
  ContextPtr context(g_option_context_new("[quote] [SYMBOL...]"));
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

constexpr char kQuoteCommand[] = "quote";

// The common columns that no site's own table has: asking for one asks
// for the common columns.
constexpr std::array<std::string_view, 2> kCommonOnlyFields = {"Site", "Currency"};

bool AsksForCommonColumns(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) {
    for (std::string_view common : kCommonOnlyFields) {
      if (g_ascii_strcasecmp(field.c_str(), std::string(common).c_str()) == 0) return true;
    }
  }
  return false;
}

// The options that go together, or not.
bool CheckCombinations(CliOptions& options, std::string& error) {
  if (options.quiet && options.verbose) {
    error = "--quiet and --verbose go against each other";
    return false;
  }
  if (options.sites.size() == 1 && !options.priceFormat && AsksForCommonColumns(options.fields))
    options.normalize = true;
  if (options.priceFormat && !CheckPriceNames(options.names, *options.priceFormat, error))
    return false;
  if (!options.appendTo.empty() && !options.priceFormat) {
    error = "--append goes with --format ledger or beancount";
    return false;
  }
  if (options.clobber && options.appendTo.empty()) {
    error = "--clobber goes with --append";
    return false;
  }
  // The server over the bus keeps its own time-out, the one it always had.
  if (options.useBus && options.timeoutSeconds != kDefaultTimeoutSeconds) {
    error = "--timeout goes with the server in korvane's own process, not --bus";
    return false;
  }
  // The saved reply is one site's last one; a run over several sites, or
  // one whose rows are rewritten, has no single reply to show.
  if (options.showOriginal &&
      (options.sites.size() > 1 || options.normalize || options.priceFormat)) {
    error = "--show-original goes with one site's own table only";
    return false;
  }
  return true;
}

// Arguments in the C locale are taken as UTF-8: that is what terminals and
// file names hold nowadays, and ASCII is a part of it.
bool LocaleTakesUtf8() {
  const char* charset = nullptr;
  if (g_get_charset(&charset)) return true;
  const std::string_view name = charset != nullptr ? charset : "";
  return name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

// An argument's bytes for a message: as they are where they are text,
// escaped where they are not.
std::string Shown(const std::string& arg) {
  std::string shown;
  const char* at = arg.data();
  const char* end = arg.data() + arg.size();
  while (at < end) {
    const char* valid = nullptr;
    g_utf8_validate_len(at, end - at, &valid);
    shown.append(at, valid);
    if (valid == end) break;
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(*valid));
    shown += escaped;
    at = valid + 1;
  }
  return shown;
}

// An argument as UTF-8; nothing, with `error` naming it, when its bytes are
// not text in the locale's encoding.
std::optional<std::string> ArgumentText(const std::string& arg, std::string& error) {
  if (LocaleTakesUtf8()) {
    if (g_utf8_validate_len(arg.data(), arg.size(), nullptr)) return arg;
    error = "not UTF-8 text: '" + Shown(arg) + "'";
    return std::nullopt;
  }
  gsize written = 0;
  gchar* text =
      g_locale_to_utf8(arg.data(), static_cast<gssize>(arg.size()), nullptr, &written, nullptr);
  if (text == nullptr) {
    const char* charset = nullptr;
    g_get_charset(&charset);
    error =
        "not text in this locale's encoding (" + std::string(charset) + "): '" + Shown(arg) + "'";
    return std::nullopt;
  }
  std::string converted(text, written);
  g_free(text);
  return converted;
}

}  // namespace

std::vector<std::string> SplitSymbolText(const std::string& text) {
  std::vector<std::string> symbols;
  std::string current;
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f || c == '+') {
      if (!current.empty()) symbols.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) symbols.push_back(std::move(current));
  return symbols;
}

std::vector<std::string> SplitSymbolFile(const std::string& text) {
  std::string uncommented;
  uncommented.reserve(text.size());
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    if (c == '\n') comment = false;
    if (!comment) uncommented += c;
  }
  return SplitSymbolText(uncommented);
}

std::string LocalFileName(const std::string& utf8) {
  if (LocaleTakesUtf8()) return utf8;
  gchar* local = g_locale_from_utf8(utf8.c_str(), -1, nullptr, nullptr, nullptr);
  if (local == nullptr) return utf8;
  std::string name = local;
  g_free(local);
  return name;
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error,
                                          const ConfigFile& config) {
  std::vector<std::string> utf8;
  for (const std::string& arg : args) {
    std::optional<std::string> text = ArgumentText(arg, error);
    if (!text) return std::nullopt;
    utf8.push_back(std::move(*text));
  }
  ParseState state;
  gchar** remaining = nullptr;
  const ContextPtr context = NewContext(&state, &remaining);
  std::vector<gchar*> argv{const_cast<gchar*>("korvane")};
  for (const std::string& arg : utf8)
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
  // "quote" is the one command, and may go without saying.
  if (!words.empty() && words.front() == "help") options.help = true;
  if (options.help || options.version) return options;
  if (!words.empty() && words.front() == kQuoteCommand) words.erase(words.begin());
  for (const std::string& word : words) {
    if (word == "-") {
      options.symbolFiles.push_back("-");
    } else {
      options.symbols.push_back(word);
    }
  }
  if (!ApplyConfigFile(options, config, error)) return std::nullopt;
  if (options.site == kNoWebSite) {
    error = "--site is required (" + SiteNameList(" or ") + ")";
    return std::nullopt;
  }
  return CheckCombinations(options, error) ? std::optional<CliOptions>(options) : std::nullopt;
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
