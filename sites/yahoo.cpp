#include "sites/yahoo.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/ascii.h"
#include "util/date_time.h"
#include "util/list_walk.h"
#include "util/numbers.h"
#include "util/text_clean.h"
#include "util/text_search.h"

namespace korvane {
namespace {

constexpr std::string_view kYahooFieldList =
    "Symbol;Last;Bid;Ask;Change;ChangePercent;Volume;LastTraded;Open;DayHi;DayLo;YearHi;YearLo;"
    "DivPerSh;EarnPerSh;PERatio;DivYield;BidSize;AskSize;NumberTrades;DollarVolume;";
constexpr std::string_view kFieldListSeparator = ";";
constexpr std::string_view kLineEnd = "\r\n";

constexpr std::string_view kYahooNotAvailable = "N/A";
constexpr std::string_view kSymbolChanged = "Ticker symbol has changed to: ";
constexpr std::string_view kNoSuchSymbol = "No such ticker symbol.";

// A line about an unknown or changed symbol carries no prices, so its
// message takes the Bid column.
constexpr Pos kMessageColumn = 3;

// The reply's lines, each ended by CR LF; text after the last CR LF is no
// line. The end, and a line that cannot be read, come back empty.
class LineReader {
 public:
  explicit LineReader(std::string_view reply) : reply_(reply) {}

  std::string_view Next() {
    line_ = {};
    SkipOnError([&] { line_ = NextToken(reply_, position_, kLineEnd); });
    // The walk resumes right after the CR, so every line but the first
    // starts with the LF that ended the line before it.
    if (!first_ && !line_.empty()) line_.remove_prefix(1);
    first_ = false;
    return line_;
  }

 private:
  std::string_view reply_;
  std::string_view line_;
  Pos position_ = 0;
  bool first_ = true;
};

// The fields of one line, each followed by a comma. Once the line has run
// out, every further read finds nothing: the walk must not start over at the
// line's first field.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : line_(line) {}

  std::optional<std::string_view> Next() {
    if (ended_) return std::nullopt;
    const std::size_t comma = line_.find(',', start_);
    if (comma == std::string_view::npos) {
      ended_ = true;
      return std::nullopt;
    }
    const std::string_view field = line_.substr(start_, comma - start_);
    start_ = comma + 1;
    return field;
  }

 private:
  std::string_view line_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

// How many lines the reply can give at most: one per CR LF.
Pos CountLines(std::string_view reply) {
  Pos count = 0;
  for (std::size_t at = reply.find(kLineEnd); at != std::string_view::npos;
       at = reply.find(kLineEnd, at + kLineEnd.size()))
    count = ToPos(static_cast<std::size_t>(count) + 1);
  return count;
}

// A field without its enclosing quotes; one too short to have them is taken
// as it stands.
std::string_view UnquotedView(std::string_view field) {
  std::string_view text = field;
  SkipOnError([&] { text = DropFirstAndLast(field); });
  return text;
}

std::string Unquoted(std::string_view field) {
  return std::string(UnquotedView(field));
}

std::optional<std::string> NextUnquoted(FieldReader& fields) {
  const std::optional<std::string_view> field = fields.Next();
  if (!field) return std::nullopt;
  return Unquoted(*field);
}

// What a column rule works on: the rest of the line and the cell it fills.
struct Target {
  FieldReader& fields;
  Pos column;
  Pos row;

  Variant& Cell() const { return QuoteCell(column, row); }
  void Store(Variant value) const { Cell() = std::move(value); }
};

enum class LineFlow { kGoOn, kFinishLine, kDropRow };
using ColumnRule = LineFlow (*)(std::string_view field, const Target& target);

bool IsNotAvailable(std::string_view field) {
  return field == kYahooNotAvailable;
}

// A true zero cannot be told from a missing value: both become Null. The
// number is read once: the zero test's reading is the value itself.
std::optional<double> NonZeroNumber(std::string_view field) {
  if (IsNotAvailable(field)) return std::nullopt;
  const double number = LeadingNumber(field);
  if (number == 0.0) return std::nullopt;
  return number;
}

// A price without a fraction is the number the zero test read, rounded to
// single precision as FractionToDecimal would round it; one with a fraction
// is read as one.
Variant PriceOf(std::string_view field, double number) {
  if (field.find('/') == std::string_view::npos) return Variant(NumberToSingle(number));
  return Variant(FractionToDecimal(field));
}

// --- Symbol and exchange ---

struct ExchangePrefix {
  std::string_view exchange;  // upper case
  std::string_view prefix;
};

constexpr ExchangePrefix kExchangePrefixes[] = {
    {"NYSE", "Z:"},     {"AMEX", "Z:"},      {"TORONTO", "T:"},
    {"MONTREAL", "M:"}, {"VANCOUVER", "V:"}, {"ALBERTA", "A:"},
};

std::optional<std::string_view> HostPrefixFor(std::string_view exchange) {
  std::string upper(exchange);
  for (char& c : upper)
    c = ToAsciiUpper(c);
  // Nasdaq comes under several market names ("NasdaqNM", "NasdaqSC").
  if (Contains(upper, "NASDAQ")) return "Q:";
  for (const ExchangePrefix& entry : kExchangePrefixes) {
    if (upper == entry.exchange) return entry.prefix;
  }
  return std::nullopt;
}

// The host writes five-letter codes ending in X (funds) without a prefix.
bool IsFundSymbol(std::string_view symbol) {
  return symbol.size() == 5 && symbol.back() == 'X';
}

LineFlow AddExchangePrefix(std::string_view exchange, const Target& target) {
  std::string symbol;
  SkipOnError([&] { symbol = target.Cell().ToText(); });
  if (Contains(symbol, ":") || IsFundSymbol(symbol)) return LineFlow::kGoOn;
  const std::optional<std::string_view> prefix = HostPrefixFor(exchange);
  if (!prefix) return LineFlow::kDropRow;
  SkipOnError([&] { target.Store(Variant(std::string(*prefix) + symbol)); });
  return LineFlow::kGoOn;
}

void StoreMessage(const Target& target, std::string message) {
  QuoteCell(kMessageColumn, target.row) = Variant(std::move(message));
}

// A symbol the service does not list: it is unknown, or it has changed and
// the error text names the new one inside a link.
void ReportUnlistedSymbol(const Target& target) {
  const std::optional<std::string> errorText = NextUnquoted(target.fields);
  if (!errorText) return;  // the line ended before it: nothing to tell
  if (!Contains(*errorText, kSymbolChanged)) {
    SkipOnError([&] { StoreMessage(target, std::string(kYahooUnknownSymbol)); });
    return;
  }
  // The phrase opens the error text.
  std::string newSymbol = errorText->substr(kSymbolChanged.size());
  SkipOnError([&] { StripTags(newSymbol); });
  SkipOnError([&] { StoreMessage(target, std::string(kYahooNewSymbol) + newSymbol); });
}

LineFlow SymbolRule(std::string_view field, const Target& target) {
  SkipOnError([&] { target.Store(Variant(ToHostSymbol(field, vlYahoo))); });
  const std::optional<std::string> exchange = NextUnquoted(target.fields);
  if (exchange == kYahooNotAvailable) {
    ReportUnlistedSymbol(target);
    return LineFlow::kFinishLine;
  }
  if (exchange && Contains(*exchange, kNoSuchSymbol)) {
    SkipOnError([&] { StoreMessage(target, std::string(kYahooUnknownSymbol)); });
  } else {
    target.fields.Next();  // the error text, of no use for a listed symbol
  }
  // A line that ends before its exchange has none, and no prefix to give.
  return AddExchangePrefix(exchange.value_or(""), target);
}

// --- Prices and numbers ---

// Without a last price the line is no quote.
LineFlow LastRule(std::string_view field, const Target& target) {
  if (IsNotAvailable(field)) return LineFlow::kDropRow;
  SkipOnError([&] { target.Store(Variant(FractionToDecimal(field))); });
  return LineFlow::kGoOn;
}

// Bid and ask go to the host as the site wrote them.
LineFlow QuoteTextRule(std::string_view field, const Target& target) {
  SkipOnError(
      [&] { target.Store(IsNotAvailable(field) ? Variant::Null() : Variant(std::string(field))); });
  return LineFlow::kGoOn;
}

LineFlow PriceRule(std::string_view field, const Target& target) {
  SkipOnError([&] {
    const std::optional<double> number = NonZeroNumber(field);
    target.Store(number ? PriceOf(field, *number) : Variant::Null());
  });
  return LineFlow::kGoOn;
}

LineFlow NumberRule(std::string_view field, const Target& target) {
  SkipOnError([&] {
    const std::optional<double> number = NonZeroNumber(field);
    target.Store(number ? Variant(*number) : Variant::Null());
  });
  return LineFlow::kGoOn;
}

LineFlow ThousandsRule(std::string_view field, const Target& target) {
  SkipOnError([&] {
    const std::optional<double> number = NonZeroNumber(field);
    target.Store(number ? Variant(*number / 1000.0) : Variant::Null());
  });
  return LineFlow::kGoOn;
}

// The percent field ("-1.50%" in quotes) without the quotes and the "%".
std::string_view PercentFigure(std::string_view field) {
  std::string_view inner = DropFirstAndLast(field);
  if (inner.empty()) {
    Raise(ErrorKind::kInvalidArgument, "no percent figure in " + QuoteForMessage(field));
  }
  std::size_t last = inner.size() - 1;
  while (last > 0 && (static_cast<unsigned char>(inner[last]) & 0xC0) == 0x80)
    --last;
  return inner.substr(0, last);
}

LineFlow PercentRule(std::string_view field, const Target& target) {
  if (IsNotAvailable(field)) {
    SkipOnError([&] { target.Store(Variant::Null()); });
    return LineFlow::kGoOn;
  }
  SkipOnError([&] { target.Store(Variant(LeadingNumber(PercentFigure(field)))); });
  SkipOnError([&] {
    const Variant& cell = target.Cell();
    if (cell.IsEmpty() || (cell.Type() == kVtDouble && cell.AsDouble() == 0.0)) {
      target.Store(Variant::Null());
    }
  });
  return LineFlow::kGoOn;
}

// --- Date and time of the last trade ---

// The date field and the time field after it make one moment.
LineFlow LastTradedRule(std::string_view field, const Target& target) {
  std::string_view date = UnquotedView(field);
  if (Contains(date, kYahooNotAvailable)) date = {};
  std::string_view time;
  const std::optional<std::string_view> timeField = target.fields.Next();
  if (timeField && !Contains(*timeField, kYahooNotAvailable)) time = UnquotedView(*timeField);
  std::string joined;
  joined.reserve(date.size() + 1 + time.size());
  joined.append(date).append(1, ' ').append(time);
  const std::string_view trimmed = Trim(joined, " ");
  std::string moment;
  SkipOnError([&] {
    if (const std::optional<DateTime> read = ReadDateTime(trimmed)) moment = WriteDateTime(*read);
  });
  if (moment.empty()) moment = trimmed;
  SkipOnError([&] { target.Store(Variant(std::move(moment))); });
  return LineFlow::kGoOn;
}

// --- Columns ---

struct NamedRule {
  std::string_view name;
  ColumnRule rule;
};

// BidSize, AskSize, NumberTrades and DollarVolume are not in the reply.
constexpr NamedRule kColumnRules[] = {
    {"Symbol", SymbolRule},    {"Last", LastRule},
    {"Bid", QuoteTextRule},    {"Ask", QuoteTextRule},
    {"Change", PriceRule},     {"ChangePercent", PercentRule},
    {"Volume", ThousandsRule}, {"LastTraded", LastTradedRule},
    {"Open", PriceRule},       {"DayHi", PriceRule},
    {"DayLo", PriceRule},      {"YearHi", PriceRule},
    {"YearLo", PriceRule},     {"DivPerSh", NumberRule},
    {"EarnPerSh", NumberRule}, {"PERatio", NumberRule},
    {"DivYield", NumberRule},
};

// The rule of the column named in row 0; a column past the table has no
// name and no rule.
ColumnRule RuleFor(Pos column) {
  std::string name;
  SkipOnError([&] { name = QuoteCell(column, 0).AsString(); });
  for (const NamedRule& entry : kColumnRules) {
    if (entry.name == name) return entry.rule;
  }
  return nullptr;
}

// The rules of the table's columns, looked up by name once per reply: the
// names in row 0 do not change while the lines are read.
class ColumnRules {
 public:
  explicit ColumnRules(Pos fieldCount) : rules_(static_cast<std::size_t>(fieldCount) + 1) {
    for (Pos column = 1; column <= fieldCount; ++column)
      rules_[static_cast<std::size_t>(column)] = RuleFor(column);
  }

  // Past the last column of the table there is no name and no rule.
  ColumnRule For(Pos column) const {
    const auto at = static_cast<std::size_t>(column);
    return at < rules_.size() ? rules_[at] : nullptr;
  }

 private:
  std::vector<ColumnRule> rules_;
};

// Fills `row` from one line; false when the line gives no quote.
bool FillRow(std::string_view line, Pos row, const ColumnRules& rules) {
  FieldReader fields(line);
  Pos column = 0;
  while (const std::optional<std::string_view> field = fields.Next()) {
    ++column;
    const ColumnRule rule = rules.For(column);
    if (rule == nullptr) continue;
    switch (rule(*field, Target{fields, column, row})) {
      case LineFlow::kGoOn:
        break;
      case LineFlow::kFinishLine:
        return true;
      case LineFlow::kDropRow:
        return false;
    }
  }
  return true;
}

}  // namespace

QYahoo::QYahoo() {
  WriteSiteProfile(vlYahoo);
}

void QYahoo::ProcessQuotes(std::string& srcData) {
  if (srcData.empty()) return;
  SkipOnError([&] { PrepareQuoteTable(kYahooFieldList, kFieldListSeparator); });
  const ColumnRules rules(mFieldCount);
  // A reply with more lines than a batch gets its rows in one step rather
  // than one row at a time, which would move the table again and again.
  SkipOnError([&] {
    const Pos lineCount = CountLines(srcData);
    if (lineCount > mRowCount) ResizeRows(lineCount);
  });
  LineReader lines(srcData);
  Pos row = 0;
  for (std::string_view line = lines.Next(); !line.empty(); line = lines.Next()) {
    ++row;
    // A reply may hold more lines than a batch asks for; each one is kept.
    SkipOnError([&] {
      if (row > mRowCount) ResizeRows(row);
    });
    // A dropped line leaves its cells for the next line to overwrite.
    if (!FillRow(line, row, rules)) --row;
  }
  SkipOnError([&] {
    if (row != mRowCount) ResizeRows(row);
  });
}

}  // namespace korvane
