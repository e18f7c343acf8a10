// The Stockwatch processor: runs the page reading and turns the separated
// texts it yields into quote table rows, each value converted by the name of
// the field that receives it.

#include "sites/stockwatch.h"
#include "sites/stockwatch_fields.h"

#include <algorithm>
#include <array>

#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/list_walk.h"
#include "util/numbers.h"

namespace korvane {
namespace {

constexpr std::string_view kQuotePageMarker = ">Sym-X<";

// The trading state and the empty prices go to fixed field numbers of the
// full column set, wherever "BidSize" and "Open" stand on this page.
using stockwatch::kBidField;
using stockwatch::kLastCompanyField;
using stockwatch::kOpenHighLowFields;

// Texts the site writes into the bid size column instead of four numbers.
constexpr std::array<std::string_view, 3> kTradingStates{"HALTED", "no orders", "n/a"};

// One value of a line that stands for several fields: the next value
// belongs to the field after all of them, so the fields in between are
// passed over. A trading state stands for the bid size, bid, ask and ask
// size; an empty open for the open, high and low.
constexpr Pos kFieldsAfterTradingState = 3;
constexpr Pos kFieldsAfterEmptyOpen = static_cast<Pos>(kOpenHighLowFields.size()) - 1;

enum class QuoteValue { kSymbol, kBidSize, kText, kTextOrNull, kCount, kPrice, kOpen, kIgnored };

struct QuoteField {
  std::string_view name;
  QuoteValue value;
};

constexpr std::array<QuoteField, 18> kQuoteFields{{
    {"Symbol", QuoteValue::kSymbol},
    {"BidSize", QuoteValue::kBidSize},
    {"Bid", QuoteValue::kText},
    {"Ask", QuoteValue::kText},
    {"LastTraded", QuoteValue::kTextOrNull},
    {"News", QuoteValue::kTextOrNull},
    {"AskSize", QuoteValue::kCount},
    {"ChangePercent", QuoteValue::kCount},
    {"Volume", QuoteValue::kCount},
    {"DollarVolume", QuoteValue::kCount},
    {"NumberTrades", QuoteValue::kCount},
    {"Last", QuoteValue::kPrice},
    {"Change", QuoteValue::kPrice},
    {"DayHi", QuoteValue::kPrice},
    {"DayLo", QuoteValue::kPrice},
    {"YearHi", QuoteValue::kPrice},
    {"YearLo", QuoteValue::kPrice},
    {"Open", QuoteValue::kOpen},
}};

enum class CompanyValue { kText, kNumber, kOther };

struct CompanyField {
  std::string_view name;
  CompanyValue value;
};

constexpr std::array<CompanyField, 6> kCompanyFieldValues{{
    {"Name", CompanyValue::kText},
    {"EarnPerSh", CompanyValue::kText},
    {"DivPerSh", CompanyValue::kText},
    {"ExDivDate", CompanyValue::kText},
    {"PERatio", CompanyValue::kNumber},
    {"DivYield", CompanyValue::kNumber},
}};

// The name row is text throughout; anything else matches no field.
std::string_view FieldName(const Variant& cell) {
  return cell.IsString() ? std::string_view(cell.AsString()) : std::string_view();
}

QuoteValue QuoteValueOf(const Variant& name) {
  for (const QuoteField& field : kQuoteFields) {
    if (field.name == FieldName(name)) return field.value;
  }
  return QuoteValue::kIgnored;
}

CompanyValue CompanyValueOf(const Variant& name) {
  for (const CompanyField& field : kCompanyFieldValues) {
    if (field.name == FieldName(name)) return field.value;
  }
  return CompanyValue::kOther;
}

Variant Text(std::string_view value) {
  return Variant(std::string(value));
}

Variant TextOrNull(std::string_view value) {
  return value.empty() ? Variant::Null() : Text(value);
}

// A size or count of nothing tells the host no more than no value at all.
Variant CountOrNull(std::string_view value) {
  const double number = LeadingNumber(value);
  return number == 0.0 ? Variant::Null() : Variant(number);
}

Variant PriceOrNull(std::string_view value) {
  return value.empty() ? Variant::Null() : Variant(FractionToDecimal(value));
}

bool IsTradingState(std::string_view value) {
  for (std::string_view state : kTradingStates) {
    if (state == value) return true;
  }
  return false;
}

}  // namespace

QStockwatch::QStockwatch(PageServices& pages) : pages_(pages) {
  WriteSiteProfile(vlStockwatch);
}

void QStockwatch::ProcessQuotes(std::string& srcDataInHTML) {
  const std::string& reply = srcDataInHTML;
  if (reply.empty()) return;
  if (reply.find(kQuotePageMarker) == std::string::npos) {
    ShowServerInfoPage(reply);
    return;
  }
  std::optional<PagePiece> headings;
  SkipOnError([&] { headings = ExtractHeadingRow(reply); });
  if (!headings) return;
  SkipOnError([&] { BuildFieldList(headings->text); });
  if (mHeadingFields == 0) return;
  std::optional<PagePiece> rows;
  SkipOnError([&] { rows = ExtractQuoteRows(reply, headings->end, ChooseLayout()); });
  if (!rows) return;
  SkipOnError([&] { ReadQuoteRows(rows->text); });
  if (mRowCount <= 0) return;
  if (mRowCount >= 2) {
    SkipOnError([&] { ClearCompanyNames(); });
    return;
  }
  SkipOnError([&] { ReadCompanyOfSingleQuote(reply, rows->end); });
}

QStockwatch::FieldKinds QStockwatch::ReadFieldKinds() const {
  FieldKinds kinds(static_cast<std::size_t>(std::max(mFieldCount, 0)) + 1,
                   static_cast<std::uint8_t>(QuoteValue::kIgnored));
  for (Pos field = 1; field <= mFieldCount; ++field) {
    SkipOnError([&] {
      kinds[static_cast<std::size_t>(field)] =
          static_cast<std::uint8_t>(QuoteValueOf(QuoteCell(field, 0)));
    });
  }
  return kinds;
}

void QStockwatch::ReadQuoteRows(std::string_view rows) {
  SkipOnError([&] { PrepareQuoteTable(mFieldList, ";"); });
  // An empty quote table comes out as ";" and a line feed: no rows at all.
  if (rows.size() == 2) {
    SkipOnError([&] { ResizeRows(0); });
    return;
  }
  const FieldKinds kinds = ReadFieldKinds();
  // A page with more quotes than a batch gets its rows in one step rather
  // than one row at a time, which would move the table again and again.
  SkipOnError([&] {
    const Pos lines = CountOccurrences(rows, "\n");
    if (lines > mRowCount) ResizeRows(lines);
  });
  Pos row = 0;
  Pos position = 0;
  for (std::string_view line = NextToken(rows, position, "\n"); !line.empty();
       line = NextToken(rows, position, "\n")) {
    ++row;
    // A page may hold more quotes than were asked for; each one is kept.
    if (row > mRowCount) SkipOnError([&] { ResizeRows(row); });
    ReadQuoteLine(line, row, kinds);
  }
  if (mRowCount != row) SkipOnError([&] { ResizeRows(row); });
}

void QStockwatch::ReadQuoteLine(std::string_view line, Pos row, const FieldKinds& kinds) {
  Pos position = 0;
  for (Pos field = 1;; ++field) {
    const std::string_view value = NextToken(line, position, ";");
    if (position == 0) return;
    Pos skipped = 0;
    SkipOnError([&] { skipped = StoreQuoteValue(field, row, value, kinds); });
    field += skipped;
  }
}

// Stores one value of a line and returns how many fields after this one it
// stands for, which the next value passes over.
Pos QStockwatch::StoreQuoteValue(Pos field, Pos row, std::string_view value,
                                 const FieldKinds& kinds) {
  auto store = [row](Pos target, auto convert) {
    SkipOnError([&] { QuoteCell(target, row) = convert(); });
  };
  // A field past the table has no name, and its value is dropped.
  const auto at = static_cast<std::size_t>(field);
  if (field < 1 || at >= kinds.size()) return 0;
  switch (static_cast<QuoteValue>(kinds[at])) {
    case QuoteValue::kSymbol:
      store(field, [&] { return Text(ToHostSymbol(value, vlStockwatch)); });
      return 0;
    case QuoteValue::kBidSize:
      // A quote without bid and ask shows its trading state once, where the
      // four bid and ask values would stand.
      if (IsTradingState(value)) {
        store(kBidField, [&] { return Text(value); });
        return kFieldsAfterTradingState;
      }
      store(field, [&] { return CountOrNull(value); });
      return 0;
    case QuoteValue::kText:
      store(field, [&] { return Text(value); });
      return 0;
    case QuoteValue::kTextOrNull:
      store(field, [&] { return TextOrNull(value); });
      return 0;
    case QuoteValue::kCount:
      store(field, [&] { return CountOrNull(value); });
      return 0;
    case QuoteValue::kPrice:
      store(field, [&] { return PriceOrNull(value); });
      return 0;
    case QuoteValue::kOpen:
      // A quote that has not opened has one empty cell for open, high and low.
      if (value.empty()) {
        for (Pos target : kOpenHighLowFields)
          store(target, [] { return Variant::Null(); });
        return kFieldsAfterEmptyOpen;
      }
      store(field, [&] { return Variant(FractionToDecimal(value)); });
      return 0;
    case QuoteValue::kIgnored:
      return 0;
  }
  return 0;
}

// With several quotes the company fields cannot belong to one of them; they
// keep their columns but lose their names.
void QStockwatch::ClearCompanyNames() {
  for (Pos field = mHeadingFields + 1; field <= mFieldCount; ++field) {
    SkipOnError([&] { QuoteCell(field, 0) = Variant(std::string()); });
  }
}

// Only a symbol the site gave an exchange is a company page's quote.
void QStockwatch::ReadCompanyOfSingleQuote(const std::string& reply, Pos tableEnd) {
  const Variant& symbol = QuoteCell(1, 1);
  if (!symbol.IsString() || symbol.AsString().find(':') == std::string::npos) return;
  std::optional<std::string> company;
  SkipOnError([&] { company = ExtractCompanyRow(reply, tableEnd); });
  if (company) SkipOnError([&] { ReadCompanyInfo(*company); });
}

void QStockwatch::ReadCompanyInfo(std::string_view company) {
  Pos position = 0;
  for (Pos field = mHeadingFields + 1; field <= kLastCompanyField; ++field) {
    const std::string_view value = NextToken(company, position, "\t");
    if (position == 0) return;
    SkipOnError([&] { StoreCompanyValue(field, value); });
  }
}

void QStockwatch::StoreCompanyValue(Pos field, std::string_view value) {
  const CompanyValue kind = CompanyValueOf(QuoteCell(field, 0));
  if (value.empty()) {
    QuoteCell(field, 1) = Variant::Null();
    return;
  }
  if (kind == CompanyValue::kText) QuoteCell(field, 1) = Text(value);
  if (kind == CompanyValue::kNumber) QuoteCell(field, 1) = Variant(LeadingNumber(value));
}

}  // namespace korvane
