#include "quotes/site_description.h"

#include <charconv>
#include <cmath>
#include <map>

#include "quotes/site_names.h"
#include "util/ascii.h"
#include "util/text_clean.h"

namespace korvane {

const std::array<std::string_view, kDescribedColumnCount> kDescribedColumnKeys = {
    "last",    "change",    "change-percent", "bid",    "ask",      "open", "day-high",
    "day-low", "year-high", "year-low",       "volume", "currency", "date", "time"};

namespace {

constexpr std::size_t kMaxNameLength = 32;
constexpr int kMaxBatch = 1000;
constexpr int kMaxColumnNumber = 1000;
constexpr double kMaxSeconds = 3600;
constexpr std::size_t kMaxKeyLength = 4096;

// The keys a group may hold besides the column keys.
constexpr std::array<std::string_view, 21> kOtherKeys = {
    "url",       "separator", "batch",   "headers",      "key",     "key-env",  "key-file",
    "format",    "quotes",    "error",   "delimiter",    "header",  "symbol",   "time-format",
    "time-zone", "symbols",   "indices", "min-interval", "timeout", "max-wait", "ca-file",
};

bool IsKnownKey(std::string_view key) {
  if (key.empty()) return false;
  for (std::string_view known : kOtherKeys)
    if (key == known) return true;
  for (std::string_view known : kDescribedColumnKeys)
    if (key == known) return true;
  return false;
}

struct Fault {
  DescriptionFault fault;
};

[[noreturn]] void Refuse(std::string_view key, std::string reason) {
  throw Fault{{std::string(key), std::move(reason)}};
}

std::string_view Trimmed(std::string_view text) {
  return Trim(text, " \t");
}

bool HasControlOrBlank(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return true;
  }
  return false;
}

bool HasControl(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// A value in a message: cut short at a character boundary, control
// characters shown as "?".
std::string Quoted(std::string_view text) {
  constexpr std::size_t kShown = 60;
  std::string shown(CutAtCharacter(text, kShown));
  const bool cut = shown.size() < text.size();
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return "\"" + shown + (cut ? "...\"" : "\"");
}

// The names between braces in a template, in order; a brace that opens
// nothing or is left open is a fault of `key`.
std::vector<std::string> Placeholders(std::string_view key, std::string_view text) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '}') Refuse(key, "a \"}\" that closes no placeholder");
    if (c != '{') {
      ++at;
      continue;
    }
    const std::size_t close = text.find('}', at);
    if (close == std::string_view::npos) Refuse(key, "a \"{\" that is never closed");
    names.emplace_back(text.substr(at + 1, close - at - 1));
    at = close + 1;
  }
  return names;
}

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
      value < low || value > high)
    return std::nullopt;
  return value;
}

double Seconds(std::string_view key, std::string_view text, bool zeroAllowed) {
  double value = 0;
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789.") == text.npos;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
  if (!digitsOnly || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
      !std::isfinite(value) || value > kMaxSeconds || (!zeroAllowed && value == 0)) {
    Refuse(key, Quoted(text) + " is not a number of seconds from " +
                    (zeroAllowed ? "0" : "more than 0") + " to 3600");
  }
  return value;
}

bool Boolean(std::string_view key, std::string_view text) {
  std::string lower;
  for (char c : text)
    lower += ToAsciiLower(c);
  if (lower == "true" || lower == "1") return true;
  if (lower == "false" || lower == "0") return false;
  Refuse(key, Quoted(text) + " is neither true nor false");
}

// An HTTP header name: a token of RFC 9110.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    const bool ok = IsAsciiDigit(c) || IsAsciiUpper(c) || IsAsciiLower(c) ||
                    std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Splits at `separator`, trims each item, and drops empty ones.
std::vector<std::string_view> Items(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = Trimmed(text.substr(start, end - start));
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

// Reads a group's values in an order where every value is read after the
// ones it depends on (the format before the places, the template before the
// batch), whatever their order in the file.
class Reader {
 public:
  Reader(std::string_view name, std::span<const DescriptionEntry> entries,
         const DescriptionContext& context)
      : context_(context) {
    site_.name = std::string(name);
    for (const DescriptionEntry& entry : entries) {
      if (!IsKnownKey(entry.key)) Refuse(entry.key, "unknown key");
      values_[entry.key] = std::string(Trimmed(entry.value));
      raw_[entry.key] = entry.value;
    }
  }

  SiteDescription Read() {
    Url();
    Format();
    Symbols();
    Indices();
    Batch();
    Separator();
    Key();
    Headers();
    Csv();
    Pointer("quotes", site_.quotes);
    Pointer("error", site_.error);
    Places();
    Time();
    site_.minInterval = Number("min-interval", 0, true);
    site_.timeout = Number("timeout", 60, false);
    site_.maxWait = Number("max-wait", 30, true);
    if (const auto file = Value("ca-file")) {
      if (file->empty()) Refuse("ca-file", "an empty path");
      site_.caFile = *file;
    }
    return std::move(site_);
  }

 private:
  const std::string* Value(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
  }

  const std::string& Required(const std::string& key, std::string_view what) const {
    const std::string* value = Value(key);
    if (value == nullptr) Refuse(key, "missing: a described site needs " + std::string(what));
    return *value;
  }

  void Url() {
    const std::string& url = Required("url", "its request template");
    std::string lower;
    for (char c : url.substr(0, 8))
      lower += ToAsciiLower(c);
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
      Refuse("url", "the template starts with neither http:// nor https://");
    if (HasControlOrBlank(url)) Refuse("url", "a blank or control character in the template");
    int symbols = 0;
    int symbol = 0;
    for (const std::string& name : Placeholders("url", url)) {
      if (name == "symbols") {
        ++symbols;
      } else if (name == "symbol") {
        ++symbol;
      } else if (name == "key") {
        usesKey_ = true;
      } else {
        Refuse("url", "unknown placeholder {" + name + "} (only {symbol}, {symbols}, {key})");
      }
    }
    if (symbols + symbol == 0) Refuse("url", "the template holds neither {symbol} nor {symbols}");
    if (symbols + symbol > 1)
      Refuse("url", "the template holds more than one {symbol} or {symbols}");
    site_.url = url;
    site_.oneSymbolPerRequest = symbol == 1;
    site_.batch = site_.oneSymbolPerRequest ? 1 : 50;
  }

  void Format() {
    const std::string& format = Required("format", "a format, json or csv");
    if (format == "json") {
      site_.format = ReplyFormat::kJson;
    } else if (format == "csv") {
      site_.format = ReplyFormat::kCsv;
    } else {
      Refuse("format", "unknown format " + Quoted(format) + " (json or csv)");
    }
  }

  void Symbols() {
    const std::string& rules = Required("symbols", "its symbol rules, such as T:{code}.TO");
    for (std::string_view rule : Items(rules, ';')) {
      const std::size_t colon = rule.find(':');
      const std::string_view exchange = colon == rule.npos ? "" : rule.substr(0, colon);
      const std::string_view form = colon == rule.npos ? "" : rule.substr(colon + 1);
      const std::size_t code = form.find("{code}");
      bool letters = !exchange.empty();
      for (char c : exchange)
        letters = letters && IsAsciiUpper(c);
      if (!letters || code == form.npos || form.find("{code}", code + 1) != form.npos ||
          HasControlOrBlank(form)) {
        Refuse("symbols", Quoted(rule) +
                              " is not a rule such as T:{code}.TO (an exchange's capital "
                              "letters, a colon, and a form holding {code} once)");
      }
      site_.symbolRules.push_back({std::string(exchange), std::string(form.substr(0, code)),
                                   std::string(form.substr(code + 6))});
    }
    if (site_.symbolRules.empty()) Refuse("symbols", "no rule given");
  }

  void Indices() {
    const std::string* pairs = Value("indices");
    if (pairs == nullptr) return;
    for (std::string_view pair : Items(*pairs, ';')) {
      const std::size_t equals = pair.find('=');
      const std::string_view host = equals == pair.npos ? "" : Trimmed(pair.substr(0, equals));
      const std::string_view siteSymbol =
          equals == pair.npos ? "" : Trimmed(pair.substr(equals + 1));
      if (host.empty() || siteSymbol.empty() || HasControlOrBlank(host) ||
          HasControlOrBlank(siteSymbol)) {
        Refuse("indices", Quoted(pair) + " is not a pair such as I:$INDU=^DJI");
      }
      site_.indices.push_back({std::string(host), std::string(siteSymbol)});
    }
  }

  void Batch() {
    const std::string* text = Value("batch");
    if (text == nullptr) return;
    const auto batch = WholeNumber(*text, 1, kMaxBatch);
    if (!batch) Refuse("batch", Quoted(*text) + " is not a whole number from 1 to 1000");
    if (site_.oneSymbolPerRequest && *batch != 1)
      Refuse("batch", "a template with {symbol} asks for one symbol a request");
    site_.batch = *batch;
  }

  void Separator() {
    const std::string* text = Value("separator");
    if (text == nullptr) return;
    if (text->empty() || HasControlOrBlank(*text) || text->find('#') != std::string::npos)
      Refuse("separator", "not a separator of a URL: " + Quoted(*text));
    site_.separator = *text;
  }

  void Key() {
    const char* source = nullptr;
    for (const char* key : {"key", "key-env", "key-file"}) {
      if (Value(key) == nullptr) continue;
      if (source != nullptr)
        Refuse(key, std::string("a second source of the key beside ") + source +
                        " (give one of key, key-env and key-file)");
      source = key;
    }
    if (source == nullptr) return;
    const std::string& value = *Value(source);
    std::string key;
    if (std::string_view(source) == "key") {
      if (context_.descriptionsReadableByOthers)
        Refuse("key",
               "refused: the file is readable by group or others (chmod go-rwx it, or use "
               "key-file or key-env)");
      key = value;
    } else if (std::string_view(source) == "key-env") {
      const auto found = context_.environment ? context_.environment(value) : std::nullopt;
      if (!found || found->empty())
        Refuse("key-env", "environment variable " + Quoted(value) + " is not set");
      key = std::string(Trim(*found, " \t\r\n"));
    } else {
      if (value.empty()) Refuse("key-file", "an empty path");
      const KeyFileReading reading =
          context_.readKeyFile ? context_.readKeyFile(value) : KeyFileReading{{}, "cannot be read"};
      if (!reading.line) Refuse("key-file", "refused: " + value + " " + reading.refusal);
      key = std::string(Trim(*reading.line, " \t\r\n"));
      if (key.empty()) Refuse("key-file", "refused: " + value + " holds no key on its first line");
    }
    if (key.empty()) Refuse(source, "an empty key");
    if (key.size() > kMaxKeyLength || HasControl(key))
      Refuse(source, "the key is longer than 4096 bytes or holds a control character");
    site_.key = std::move(key);
  }

  void Headers() {
    const std::string* text = Value("headers");
    if (text != nullptr) {
      for (std::string_view item : Items(*text, ';')) {
        const std::size_t colon = item.find(':');
        const std::string_view name = colon == item.npos ? "" : Trimmed(item.substr(0, colon));
        const std::string_view value = colon == item.npos ? "" : Trimmed(item.substr(colon + 1));
        if (!IsToken(name) || HasControl(value))
          Refuse("headers", Quoted(item) + " is not a header such as X-Api-Key: {key}");
        for (const std::string& placeholder : Placeholders("headers", value)) {
          if (placeholder != "key")
            Refuse("headers", "unknown placeholder {" + placeholder + "} (only {key})");
          usesKey_ = true;
        }
        site_.headers.push_back({std::string(name), std::string(value)});
      }
    }
    if (usesKey_ && site_.key.empty())
      Refuse("key",
             "missing: the request holds {key}, but none of key, key-env and key-file "
             "is given");
  }

  void Csv() {
    for (const char* key : {"delimiter", "header"}) {
      if (Value(key) != nullptr && site_.format != ReplyFormat::kCsv)
        Refuse(key, "only for format csv");
    }
    if (Value("delimiter") != nullptr) {
      // Untrimmed: a tab or a blank is a delimiter too.
      const std::string& delimiter = raw_.at("delimiter");
      if (delimiter.size() != 1 || delimiter[0] == '"' || delimiter[0] == '\r' ||
          delimiter[0] == '\n')
        Refuse("delimiter", Quoted(delimiter) + " is not one character other than a quote");
      site_.delimiter = delimiter[0];
    }
    if (const std::string* text = Value("header")) site_.header = Boolean("header", *text);
  }

  void Pointer(const char* key, std::optional<std::string>& target) {
    const std::string* text = Value(key);
    if (text == nullptr) return;
    if (site_.format != ReplyFormat::kJson) Refuse(key, "only for format json");
    if (!IsJsonPointer(*text))
      Refuse(key, Quoted(*text) +
                      " is not a JSON pointer (RFC 6901): empty, or \"/\" before each name, "
                      "with ~0 for ~ and ~1 for /");
    target = *text;
  }

  std::optional<ReplyPlace> Place(const std::string& key) {
    const std::string* text = Value(key);
    if (text == nullptr) return std::nullopt;
    if (site_.format == ReplyFormat::kJson) {
      if (!IsJsonPointer(*text))
        Refuse(key, Quoted(*text) +
                        " is not a JSON pointer (RFC 6901): empty, or \"/\" before each name, "
                        "with ~0 for ~ and ~1 for /");
      return ReplyPlace{*text, 0};
    }
    if (text->empty()) Refuse(key, "an empty column");
    if (text->find_first_not_of("0123456789") == std::string::npos) {
      const auto number = WholeNumber(*text, 1, kMaxColumnNumber);
      if (!number) Refuse(key, Quoted(*text) + " is not a column number from 1 to 1000");
      return ReplyPlace{*text, *number};
    }
    if (!site_.header)
      Refuse(key, "the column " + Quoted(*text) + " is named, but header is false: number it");
    return ReplyPlace{*text, 0};
  }

  void Places() {
    site_.symbol = Place("symbol");
    for (std::size_t i = 0; i < kDescribedColumnCount; ++i)
      site_.columns[i] = Place(std::string(kDescribedColumnKeys[i]));
  }

  void Time() {
    if (const std::string* text = Value("time-format")) {
      if (*text == "unix") {
        site_.timeFormat = TimeFormat::kUnix;
      } else if (*text == "unix-ms") {
        site_.timeFormat = TimeFormat::kUnixMs;
      } else if (*text == "iso8601") {
        site_.timeFormat = TimeFormat::kIso8601;
      } else if (text->find('%') != std::string::npos && text->size() <= 100 &&
                 !HasControl(*text)) {
        site_.timeFormat = TimeFormat::kPattern;
        site_.timePattern = *text;
      } else {
        Refuse("time-format",
               Quoted(*text) + " is none of unix, unix-ms, iso8601 or a strftime pattern");
      }
    }
    if (const std::string* zone = Value("time-zone")) {
      if (zone->empty() || zone->size() > 64 || HasControlOrBlank(*zone) ||
          (context_.knownZone && !context_.knownZone(*zone)))
        Refuse("time-zone", Quoted(*zone) + " is not a known IANA time zone");
      site_.timeZone = *zone;
    }
  }

  double Number(const std::string& key, double fallback, bool zeroAllowed) {
    const std::string* text = Value(key);
    return text == nullptr ? fallback : Seconds(key, *text, zeroAllowed);
  }

  const DescriptionContext& context_;
  std::map<std::string, std::string> values_;
  std::map<std::string, std::string> raw_;
  SiteDescription site_;
  bool usesKey_ = false;
};

}  // namespace

std::optional<std::string> SiteNameFault(std::string_view name) {
  bool valid = !name.empty() && name.size() <= kMaxNameLength && IsAsciiLower(name[0]);
  for (char c : name)
    valid = valid && (IsAsciiLower(c) || IsAsciiDigit(c) || c == '-');
  if (!valid) return "a site's name is 1 to 32 of a-z, 0-9 and \"-\", starting with a letter";
  if (SiteFromName(name)) return "the name of a built-in site";
  return std::nullopt;
}

bool IsJsonPointer(std::string_view text) {
  if (text.empty()) return true;
  if (text[0] != '/') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && (i + 1 == text.size() || (text[i + 1] != '0' && text[i + 1] != '1')))
      return false;
  }
  return true;
}

DescriptionResult ReadSiteDescription(std::string_view name,
                                      std::span<const DescriptionEntry> entries,
                                      const DescriptionContext& context) {
  try {
    if (const auto fault = SiteNameFault(name)) return DescriptionFault{"", *fault};
    return Reader(name, entries, context).Read();
  } catch (const Fault& fault) {
    return fault.fault;
  }
}

}  // namespace korvane
