#include "quotes/described_reply.h"

#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "quotes/described_request.h"
#include "quotes/market_time.h"
#include "server/variant.h"
#include "util/ascii.h"
#include "util/csv.h"
#include "util/error.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

constexpr std::size_t kMaxShownBytes = 200;
constexpr std::size_t kMaxSymbolBytes = 100;

struct PriceColumn {
  DescribedColumn column;
  std::optional<double> Quote::*member;
};
constexpr std::array<PriceColumn, 11> kNumberColumns = {{
    {DescribedColumn::kLast, &Quote::last},
    {DescribedColumn::kChange, &Quote::change},
    {DescribedColumn::kChangePercent, &Quote::changePercent},
    {DescribedColumn::kBid, &Quote::bid},
    {DescribedColumn::kAsk, &Quote::ask},
    {DescribedColumn::kOpen, &Quote::open},
    {DescribedColumn::kDayHigh, &Quote::dayHi},
    {DescribedColumn::kDayLow, &Quote::dayLo},
    {DescribedColumn::kYearHigh, &Quote::yearHi},
    {DescribedColumn::kYearLow, &Quote::yearLo},
    {DescribedColumn::kVolume, &Quote::volume},
}};

struct ExchangeZone {
  std::string_view exchange;
  std::string_view zone;
};
constexpr std::array<ExchangeZone, 7> kExchangeZones = {{
    {"T", "America/Toronto"},
    {"V", "America/Toronto"},
    {"A", "America/Toronto"},
    {"M", "America/Toronto"},
    {"Q", "America/New_York"},
    {"Z", "America/New_York"},
    {"I", "America/New_York"},
}};

std::string_view Blankless(std::string_view text) {
  return Trim(text, " \t\r\n");
}

// Text from the reply as a message shows it: control characters as blanks,
// cut at a character boundary.
std::string Shown(std::string_view text) {
  std::string shown(CutAtCharacter(text, kMaxShownBytes));
  const bool cut = shown.size() < text.size();
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return cut ? shown + "..." : shown;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = ToAsciiLower(c);
  return lower;
}

bool IsNoValue(std::string_view text) {
  return text.empty() || text == "-" || text == "N/A" || text == "n/a";
}

std::string NumberText(double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

// A value of a reply at one place: what the column readers need of JSON and
// of CSV alike.
struct Cell {
  enum Kind { kAbsent, kNull, kNumber, kText, kOther } kind = kAbsent;
  double number = 0;
  std::string_view text;
  std::string_view typeName;  // for kOther
};

// Collects the rows of one reply, each in its place: an asked symbol's row
// where it was asked, any other after them.
class Rows {
 public:
  Rows(const SiteDescription& site, std::span<const AskedSymbol> asked,
       const TradeTimeReader& tradeTime)
      : site_(site), asked_(asked), tradeTime_(tradeTime), matched_(asked.size()) {
    bySymbol_.reserve(asked.size());
    for (std::size_t i = 0; i < asked.size(); ++i)
      bySymbol_.emplace(Lower(asked[i].site), i);
  }

  // A row for the quote of `siteSymbol`, filled by `cell`; a second row for
  // the same asked symbol is passed over.
  template <typename CellAt>
  void Add(std::string_view siteSymbol, CellAt&& cell) {
    // A symbol goes on a line of its own in every output: one that could
    // break the line, or that no symbol is as long as, is not one.
    if (siteSymbol.size() > kMaxSymbolBytes ||
        std::any_of(siteSymbol.begin(), siteSymbol.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
      Explain(Shown(siteSymbol), "symbol", "not a symbol; quote passed over");
      return;
    }
    key_.assign(siteSymbol);
    for (char& c : key_)
      c = ToAsciiLower(c);
    const auto found = bySymbol_.find(key_);
    SiteRow* row = nullptr;
    const AskedSymbol* asked = nullptr;
    if (found != bySymbol_.end()) {
      if (matched_[found->second]) {
        Explain(siteSymbol, "symbol", "a second quote for the symbol, passed over");
        return;
      }
      asked = &asked_[found->second];
      row = &matched_[found->second].emplace();
    } else {
      row = &unmatched_.emplace_back();
    }
    row->symbol = std::string(siteSymbol);
    Quote& quote = row->quote;
    quote.symbol = asked ? asked->host : row->symbol;
    quote.site = site_.name;
    const std::string_view shownSymbol = quote.symbol;
    for (const PriceColumn& column : kNumberColumns) {
      if (site_.Column(column.column))
        quote.*column.member = Number(cell(column.column), column.column, shownSymbol);
    }
    if (site_.Column(DescribedColumn::kCurrency))
      quote.currency =
          Text(cell(DescribedColumn::kCurrency), DescribedColumn::kCurrency, shownSymbol);
    ReadTradeTime(quote, cell, asked);
  }

  DescribedReply Finish() {
    DescribedReply reply;
    reply.rows.reserve(matched_.size() + unmatched_.size());
    for (std::optional<SiteRow>& row : matched_)
      if (row) reply.rows.push_back(std::move(*row));
    for (SiteRow& row : unmatched_)
      reply.rows.push_back(std::move(row));
    return reply;
  }

  // What an unreadable value was, at debug level, as the skipped steps of
  // the built-in sites are.
  void Explain(std::string_view symbol, std::string_view key, std::string_view what) const {
    ReportSwallowedError(Error(ErrorKind::kTypeMismatch,
                               HideKey(site_, site_.name + ": " + std::string(symbol) + ": " +
                                                  std::string(key) + ": " + std::string(what))));
  }

 private:
  std::string_view Key(DescribedColumn column) const {
    return kDescribedColumnKeys[static_cast<std::size_t>(column)];
  }

  std::optional<double> Number(const Cell& cell, DescribedColumn column, std::string_view symbol) {
    switch (cell.kind) {
      case Cell::kNumber:
        return cell.number;
      case Cell::kText: {
        bool unreadable = false;
        const auto number =
            DescribedNumber(cell.text, column == DescribedColumn::kChangePercent, unreadable);
        if (unreadable) Explain(symbol, Key(column), QuoteForMessage(cell.text) + " is no number");
        return number;
      }
      case Cell::kOther:
        Explain(symbol, Key(column), std::string(cell.typeName) + " is no number");
        return std::nullopt;
      case Cell::kAbsent:
      case Cell::kNull:
        break;
    }
    return std::nullopt;
  }

  std::optional<std::string> Text(const Cell& cell, DescribedColumn column,
                                  std::string_view symbol) {
    if (cell.kind == Cell::kNumber) return NumberText(cell.number);
    if (cell.kind == Cell::kOther) {
      Explain(symbol, Key(column), std::string(cell.typeName) + " is no text");
      return std::nullopt;
    }
    const std::string_view text = Blankless(cell.text);
    if (cell.kind != Cell::kText || IsNoValue(text)) return std::nullopt;
    return Shown(text);
  }

  template <typename CellAt>
  void ReadTradeTime(Quote& quote, CellAt& cell, const AskedSymbol* asked) {
    const bool hasDate = site_.Column(DescribedColumn::kDate).has_value();
    const bool hasTime = site_.Column(DescribedColumn::kTime).has_value();
    if (!hasDate && !hasTime) return;
    std::string moment;
    if (hasDate) {
      if (auto date = Text(cell(DescribedColumn::kDate), DescribedColumn::kDate, quote.symbol))
        moment = std::move(*date);
    }
    if (hasTime) {
      if (auto time = Text(cell(DescribedColumn::kTime), DescribedColumn::kTime, quote.symbol))
        moment += moment.empty() ? *time : " " + *time;
    }
    if (moment.empty() || !tradeTime_) return;
    const std::string_view zone = !site_.timeZone.empty()
                                      ? std::string_view(site_.timeZone)
                                      : MarketZoneOf(asked ? std::string_view(asked->host)
                                                           : ExchangeOfSiteSymbol(quote.symbol));
    const std::optional<std::string> iso =
        tradeTime_(moment, site_.timeFormat, site_.timePattern, zone);
    if (iso) quote.lastTraded = ReadIsoText(*iso);
    if (!iso)
      Explain(quote.symbol, hasTime ? "time" : "date",
              QuoteForMessage(moment) + " is no time of the time-format");
    else if (!quote.lastTraded)
      Explain(quote.symbol, "time", QuoteForMessage(moment) + " is a time without a day");
  }

  // "T:" for a site symbol that one rule alone would have made: the zone of
  // a row nobody asked for.
  std::string ExchangeOfSiteSymbol(std::string_view siteSymbol) const {
    const SymbolRule* best = nullptr;
    for (const SymbolRule& rule : site_.symbolRules) {
      const std::size_t fixed = rule.before.size() + rule.after.size();
      if (siteSymbol.size() > fixed && siteSymbol.starts_with(rule.before) &&
          siteSymbol.ends_with(rule.after) &&
          (best == nullptr || fixed > best->before.size() + best->after.size()))
        best = &rule;
    }
    return best ? best->exchange + ":" : std::string();
  }

  const SiteDescription& site_;
  std::span<const AskedSymbol> asked_;
  const TradeTimeReader& tradeTime_;
  std::unordered_map<std::string, std::size_t> bySymbol_;
  std::string key_;  // the symbol looked up, kept to spare an allocation a row
  std::vector<std::optional<SiteRow>> matched_;
  std::vector<SiteRow> unmatched_;
};

// A failure is shown on one line whatever bytes of the reply it quotes.
std::string NotUnderstood(const SiteDescription& site, std::string_view what) {
  std::string failure = site.name + ": reply not understood: " + HideKey(site, what);
  for (char& c : failure)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return failure;
}

// A JSON pointer split once into its reference tokens, ~1 and ~0 undone.
struct Pointer {
  std::string text;
  std::vector<std::string> tokens;
};

Pointer SplitPointer(std::string_view text) {
  Pointer pointer{std::string(text), {}};
  std::size_t at = 1;
  while (at <= text.size() && !text.empty()) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    std::string token;
    for (std::size_t i = at; i < end; ++i) {
      if (text[i] == '~' && i + 1 < end) {
        token += text[i + 1] == '1' ? '/' : '~';
        ++i;
      } else {
        token += text[i];
      }
    }
    pointer.tokens.push_back(std::move(token));
    at = end + 1;
  }
  return pointer;
}

// An array index of RFC 6901: "0", or digits without a leading zero.
std::optional<std::size_t> ArrayIndex(std::string_view token) {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t index = 0;
  const auto read = std::from_chars(token.data(), token.data() + token.size(), index);
  if (read.ec != std::errc() || read.ptr != token.data() + token.size()) return std::nullopt;
  return index;
}

using simdjson::dom::element;
using simdjson::dom::element_type;

std::optional<element> Walk(element at, const Pointer& pointer) {
  for (const std::string& token : pointer.tokens) {
    element next;
    if (at.type() == element_type::OBJECT) {
      if (at.get_object().value_unsafe().at_key(token).get(next) != simdjson::SUCCESS)
        return std::nullopt;
    } else if (at.type() == element_type::ARRAY) {
      const auto index = ArrayIndex(token);
      if (!index || at.get_array().value_unsafe().at(*index).get(next) != simdjson::SUCCESS)
        return std::nullopt;
    } else {
      return std::nullopt;
    }
    at = next;
  }
  return at;
}

std::string_view TypeName(element_type type) {
  switch (type) {
    case element_type::ARRAY:
      return "an array";
    case element_type::OBJECT:
      return "an object";
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
      return "a number";
    case element_type::STRING:
      return "a text";
    case element_type::BOOL:
      return "true or false";
    case element_type::NULL_VALUE:
      return "null";
  }
  return "a value";
}

Cell CellOf(const std::optional<element>& value) {
  Cell cell;
  if (!value) return cell;
  switch (value->type()) {
    case element_type::NULL_VALUE:
      cell.kind = Cell::kNull;
      break;
    case element_type::INT64:
      cell.kind = Cell::kNumber;
      cell.number = static_cast<double>(value->get_int64().value_unsafe());
      break;
    case element_type::UINT64:
      cell.kind = Cell::kNumber;
      cell.number = static_cast<double>(value->get_uint64().value_unsafe());
      break;
    case element_type::DOUBLE:
      cell.kind = Cell::kNumber;
      cell.number = value->get_double().value_unsafe();
      break;
    case element_type::STRING:
      cell.kind = Cell::kText;
      cell.text = value->get_string().value_unsafe();
      break;
    default:
      cell.kind = Cell::kOther;
      cell.typeName = TypeName(value->type());
      break;
  }
  return cell;
}

// The service's error text at the error pointer, when it sent one: null,
// false, "" and an empty object or array are no error.
std::optional<std::string> ServiceError(element root, const Pointer& pointer) {
  const std::optional<element> value = Walk(root, pointer);
  if (!value) return std::nullopt;
  switch (value->type()) {
    case element_type::NULL_VALUE:
      return std::nullopt;
    case element_type::BOOL:
      if (!value->get_bool().value_unsafe()) return std::nullopt;
      break;
    case element_type::STRING: {
      const std::string_view text = Blankless(value->get_string().value_unsafe());
      if (text.empty()) return std::nullopt;
      return Shown(text);
    }
    case element_type::OBJECT:
      if (value->get_object().value_unsafe().size() == 0) return std::nullopt;
      break;
    case element_type::ARRAY:
      if (value->get_array().value_unsafe().size() == 0) return std::nullopt;
      break;
    default:
      break;
  }
  return Shown(simdjson::minify(*value));
}

}  // namespace

class DescribedReplyReader::Json {
 public:
  explicit Json(const SiteDescription& site) {
    if (site.quotes) quotes = SplitPointer(*site.quotes);
    if (site.error) error = SplitPointer(*site.error);
    if (site.symbol) symbol = SplitPointer(site.symbol->text);
    for (std::size_t i = 0; i < kDescribedColumnCount; ++i)
      if (site.columns[i]) columns[i] = SplitPointer(site.columns[i]->text);
    for (const auto& column : columns)
      needsObjects = needsObjects || (column && !column->tokens.empty());
    needsObjects = needsObjects || (symbol && !symbol->tokens.empty());
  }

  simdjson::dom::parser parser;
  std::optional<Pointer> quotes, error, symbol;
  std::array<std::optional<Pointer>, kDescribedColumnCount> columns;
  bool needsObjects = false;  // whether a quote must hold members

  DescribedReply Read(const SiteDescription& site, std::string_view reply,
                      std::span<const AskedSymbol> asked, const TradeTimeReader& tradeTime) {
    element root;
    const auto parsed = parser.parse(reply.data(), reply.size(), true).get(root);
    if (parsed != simdjson::SUCCESS) {
      return {{},
              NotUnderstood(site, std::string("not JSON (") + simdjson::error_message(parsed) +
                                      "); it begins " + QuoteForMessage(reply))};
    }
    if (error) {
      if (auto text = ServiceError(root, *error))
        return {{}, site.name + " says: " + HideKey(site, *text)};
    }
    const std::string where = quotes ? "\"" + quotes->text + "\"" : "the reply";
    std::optional<element> container = quotes ? Walk(root, *quotes) : std::optional(root);
    if (!container) return {{}, NotUnderstood(site, "nothing at " + where)};
    Rows rows(site, asked, tradeTime);
    const element_type type = container->type();
    std::string failure;
    if (type == element_type::ARRAY) {
      const auto array = container->get_array().value_unsafe();
      if (!symbol && !site.oneSymbolPerRequest && asked.size() != 1 && array.size() > 0) {
        return {{},
                NotUnderstood(site, std::to_string(array.size()) + " quotes in " + where +
                                        ", but the description has no symbol key to tell "
                                        "them apart")};
      }
      std::size_t index = 0;
      for (element quote : array) {
        if (!ReadQuote(site, quote, {}, where, index++, asked, rows, failure))
          return {{}, std::move(failure)};
      }
    } else if (type == element_type::OBJECT && quotes) {
      std::size_t index = 0;
      const simdjson::dom::object members = container->get_object().value_unsafe();
      for (auto member : members) {
        if (!ReadQuote(site, member.value, member.key, where, index++, asked, rows, failure))
          return {{}, std::move(failure)};
      }
    } else if (type == element_type::OBJECT) {
      if (!ReadQuote(site, *container, {}, where, 0, asked, rows, failure))
        return {{}, std::move(failure)};
    } else {
      return {{},
              NotUnderstood(site, where + " is " + std::string(TypeName(type)) +
                                      ", not an array or object of quotes")};
    }
    return rows.Finish();
  }

 private:
  // One quote into `rows`; false, with `failure` set, when it is no quote.
  bool ReadQuote(const SiteDescription& site, element quote, std::string_view memberName,
                 const std::string& where, std::size_t index, std::span<const AskedSymbol> asked,
                 Rows& rows, std::string& failure) {
    const element_type type = quote.type();
    if (needsObjects && type != element_type::OBJECT && type != element_type::ARRAY) {
      failure = NotUnderstood(site, "quote " + std::to_string(index) + " in " + where + " is " +
                                        std::string(TypeName(type)) + ", not an object");
      return false;
    }
    std::string_view siteSymbol;
    std::string symbolText;
    if (symbol) {
      const Cell cell = CellOf(Walk(quote, *symbol));
      if (cell.kind == Cell::kText) {
        siteSymbol = Blankless(cell.text);
      } else if (cell.kind == Cell::kNumber) {
        symbolText = NumberText(cell.number);
        siteSymbol = symbolText;
      }
      if (siteSymbol.empty()) {
        rows.Explain("quote " + std::to_string(index) + " in " + where, "symbol",
                     "no symbol at \"" + symbol->text + "\"; quote passed over");
        return true;
      }
    } else if (!memberName.empty()) {
      siteSymbol = memberName;
    } else if (!asked.empty()) {
      siteSymbol = asked.front().site;
    } else {
      return true;
    }
    rows.Add(siteSymbol, [&](DescribedColumn column) {
      const auto& pointer = columns[static_cast<std::size_t>(column)];
      return pointer ? CellOf(Walk(quote, *pointer)) : Cell{};
    });
    return true;
  }
};

std::string_view MarketZoneOf(std::string_view hostSymbol) {
  const std::size_t colon = hostSymbol.find(':');
  if (colon != std::string_view::npos) {
    for (const ExchangeZone& entry : kExchangeZones)
      if (entry.exchange == hostSymbol.substr(0, colon)) return entry.zone;
  }
  return "UTC";
}

std::optional<double> DescribedNumber(std::string_view text, bool percent, bool& unreadable) {
  unreadable = false;
  text = Blankless(text);
  if (percent && text.ends_with('%')) text = Blankless(text.substr(0, text.size() - 1));
  if (IsNoValue(text)) return std::nullopt;
  // Most numbers are plain: read them without the general reading's cost.
  if (text.find_first_not_of("0123456789.-") == std::string_view::npos) {
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    if (read.ec == std::errc() && read.ptr == text.data() + text.size() && std::isfinite(value))
      return value;
  }
  const std::optional<double> value = CellNumber(Variant(std::string(text)));
  if (!value || !std::isfinite(*value)) {
    unreadable = true;
    return std::nullopt;
  }
  return value;
}

DescribedReplyReader::DescribedReplyReader(SiteDescription site, TradeTimeReader tradeTime)
    : site_(std::move(site)), tradeTime_(std::move(tradeTime)) {
  if (site_.format == ReplyFormat::kJson) json_ = std::make_unique<Json>(site_);
}

DescribedReplyReader::~DescribedReplyReader() = default;

DescribedReply DescribedReplyReader::Read(std::string_view reply,
                                          std::span<const AskedSymbol> asked) {
  if (json_) return json_->Read(site_, reply, asked, tradeTime_);
  return ReadCsv(reply, asked);
}

DescribedReply DescribedReplyReader::ReadCsv(std::string_view reply,
                                             std::span<const AskedSymbol> asked) {
  CsvReader reader(reply, site_.delimiter);
  std::vector<std::string> fields;
  // Each place as a field index; -1 for a place the description leaves out.
  std::array<int, kDescribedColumnCount> columns;
  columns.fill(-1);
  int symbolColumn = -1;
  std::vector<std::string> names;
  if (site_.header) {
    if (!reader.Next(fields)) {
      return {{},
              NotUnderstood(site_, reader.Problem().empty() ? "no header line, the reply is empty"
                                                            : reader.Problem())};
    }
    names = fields;
  }
  const auto indexOf = [&](const ReplyPlace& place, int& index) -> std::string {
    if (place.number > 0) {
      index = place.number - 1;
      return {};
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == place.text) {
        index = static_cast<int>(i);
        return {};
      }
    }
    const std::string lower = Lower(place.text);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (Lower(names[i]) == lower) {
        index = static_cast<int>(i);
        return {};
      }
    }
    return "no column " + QuoteForMessage(place.text) + " in the header (line 1)";
  };
  for (std::size_t i = 0; i < kDescribedColumnCount; ++i) {
    if (!site_.columns[i]) continue;
    if (std::string fault = indexOf(*site_.columns[i], columns[i]); !fault.empty())
      return {{}, NotUnderstood(site_, fault)};
  }
  if (site_.symbol) {
    if (std::string fault = indexOf(*site_.symbol, symbolColumn); !fault.empty())
      return {{}, NotUnderstood(site_, fault)};
  }
  const auto field = [&](int index) -> Cell {
    if (index < 0 || static_cast<std::size_t>(index) >= fields.size()) return {};
    Cell cell;
    cell.kind = Cell::kText;
    cell.text = fields[static_cast<std::size_t>(index)];
    return cell;
  };
  Rows rows(site_, asked, tradeTime_);
  while (reader.Next(fields)) {
    std::string_view siteSymbol;
    if (symbolColumn >= 0) {
      siteSymbol = Blankless(field(symbolColumn).text);
      if (siteSymbol.empty()) {
        rows.Explain("line " + std::to_string(reader.Line()), "symbol",
                     "no symbol in the row; row passed over");
        continue;
      }
    } else if (asked.empty()) {
      continue;
    } else if (site_.oneSymbolPerRequest || asked.size() == 1) {
      siteSymbol = asked.front().site;
    } else {
      return {{},
              NotUnderstood(site_, "a row at line " + std::to_string(reader.Line()) +
                                       ", but the description has no symbol column to tell the "
                                       "rows apart")};
    }
    rows.Add(siteSymbol, [&](DescribedColumn column) {
      return field(columns[static_cast<std::size_t>(column)]);
    });
  }
  if (!reader.Problem().empty()) return {{}, NotUnderstood(site_, reader.Problem())};
  return rows.Finish();
}

}  // namespace korvane
