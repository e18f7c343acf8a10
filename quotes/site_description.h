#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane {

// A quote site a user describes in a `[site NAME]` group of korvane.conf: a
// request template, where its key comes from, and where each common column
// is in its replies. Every member holds the value the group gave, or the
// default a group that leaves the key out gets.

enum class ReplyFormat { kJson, kCsv };
enum class TimeFormat { kIso8601, kUnix, kUnixMs, kPattern };

// The common columns a description can place, in the order of their keys.
enum class DescribedColumn {
  kLast,
  kChange,
  kChangePercent,
  kBid,
  kAsk,
  kOpen,
  kDayHigh,
  kDayLow,
  kYearHigh,
  kYearLow,
  kVolume,
  kCurrency,
  kDate,
  kTime,
};
inline constexpr std::size_t kDescribedColumnCount = 14;

// The key of each column, indexed by DescribedColumn.
extern const std::array<std::string_view, kDescribedColumnCount> kDescribedColumnKeys;

// `T:{code}.TO`: a host symbol of exchange T is sent as `before` + its code
// + `after`.
struct SymbolRule {
  std::string exchange;
  std::string before;
  std::string after;
  friend bool operator==(const SymbolRule&, const SymbolRule&) = default;
};

// `I:$INDU=^DJI`.
struct IndexPair {
  std::string host;
  std::string site;
  friend bool operator==(const IndexPair&, const IndexPair&) = default;
};

struct HeaderTemplate {
  std::string name;
  std::string value;  // may hold {key}
  friend bool operator==(const HeaderTemplate&, const HeaderTemplate&) = default;
};

// Where a value sits in a reply: a JSON pointer inside a quote, or a CSV
// column named by the header or numbered from 1 (`number` > 0).
struct ReplyPlace {
  std::string text;
  int number = 0;
  friend bool operator==(const ReplyPlace&, const ReplyPlace&) = default;
};

struct SiteDescription {
  std::string name;
  std::string url;
  bool oneSymbolPerRequest = false;  // {symbol} rather than {symbols}
  std::string separator = ",";
  int batch = 50;
  std::vector<HeaderTemplate> headers;
  std::string key;  // the secret itself: never shown
  ReplyFormat format = ReplyFormat::kJson;
  std::optional<std::string> quotes;  // json pointer to the quotes
  std::optional<std::string> error;   // json pointer to the service's error text
  char delimiter = ',';
  bool header = true;
  std::optional<ReplyPlace> symbol;
  std::array<std::optional<ReplyPlace>, kDescribedColumnCount> columns;
  TimeFormat timeFormat = TimeFormat::kIso8601;
  std::string timePattern;  // for kPattern
  std::string timeZone;     // empty: the exchange's
  std::vector<SymbolRule> symbolRules;
  std::vector<IndexPair> indices;
  double minInterval = 0;  // seconds
  double timeout = 60;
  double maxWait = 30;
  std::string caFile;

  const std::optional<ReplyPlace>& Column(DescribedColumn column) const {
    return columns[static_cast<std::size_t>(column)];
  }
};

// One `key = value` of a group, in the order of the file.
struct DescriptionEntry {
  std::string key;
  std::string value;
};

// Why a group is no usable description: the key at fault (empty for the
// group itself) and what is wrong with it.
struct DescriptionFault {
  std::string key;
  std::string reason;
  friend bool operator==(const DescriptionFault&, const DescriptionFault&) = default;
};

// A key file's first line, or why the file is refused.
struct KeyFileReading {
  std::optional<std::string> line;
  std::string refusal;  // "is readable by group or others", ...
};

// What reading a description needs from the world around it. The reader of
// the file hands in the real ones; tests hand in their own.
struct DescriptionContext {
  // The variable's value; none when it is not set.
  std::function<std::optional<std::string>(const std::string& name)> environment;
  // The key file at `path` (not a regular file of the user, open to group
  // or others, or unreadable: refused).
  std::function<KeyFileReading(const std::string& path)> readKeyFile;
  // Whether an IANA zone of that name is known.
  std::function<bool(const std::string& zone)> knownZone;
  // Whether the file holding the descriptions is readable by group or
  // others: a literal key there is then refused.
  bool descriptionsReadableByOthers = false;
};

using DescriptionResult = std::variant<SiteDescription, DescriptionFault>;

// Reads the entries of `[site NAME]` into a description, or says the first
// fault: an unknown key, a missing required key (url, format, symbols), a
// value that does not read, a refused key.
DescriptionResult ReadSiteDescription(std::string_view name,
                                      std::span<const DescriptionEntry> entries,
                                      const DescriptionContext& context);

// Why NAME cannot name a described site (1 to 32 of a-z, 0-9 and "-",
// starting with a letter, not a built-in site's name); none when it can.
std::optional<std::string> SiteNameFault(std::string_view name);

// Whether `text` is an RFC 6901 JSON pointer: empty, or "/" followed by
// reference tokens in which "~" is always followed by 0 or 1.
bool IsJsonPointer(std::string_view text);

}  // namespace korvane
