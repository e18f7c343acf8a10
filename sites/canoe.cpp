#include "sites/canoe.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sites/site_table.h"
#include "util/list_walk.h"
#include "util/numbers.h"
#include "util/regional_number.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

constexpr std::string_view kCanoeFieldList =
    "Symbol,LastTraded,EarnPerSh,DayHi,PERatio,DayLo,DivPerSh,Last,Change,ChangePercent,Volume,"
    "NumberTrades,Bid,Ask,YearHi,YearLo,";
constexpr std::string_view kFieldSeparator = ",";

constexpr std::string_view kQuoteHeading = "Current Quotes";
constexpr std::string_view kSectionEnd = "<BR>";
constexpr std::string_view kCellSeparator = "\t";
constexpr std::string_view kCanoeNotAvailable = "N/A";
constexpr std::int32_t kQuoteRow = 1;

// The section is one HTML table; these steps leave its cell texts, each
// followed by a tab. Only upper-case end tags count: that is how the page
// writes them.
constexpr Replacement kReduction[] = {
    {"\n", ""},
    {"\t", ""},  // the page's own tabs would split cells
    {"</TD>", "\t"},
};

// How the text of one cell reaches the quote row.
enum class Store {
  kSymbol,    // as text, "N/A" included
  kExchange,  // prefixed to the symbol, "TSE" written as the host's "T"
  kText,      // as text unless "N/A"
  kChange,    // the change as text and its percent of the previous close
  kVolume,    // as a number, in thousands, unless "N/A"
};

struct CellRule {
  std::size_t cell;  // 1-based, in page order
  Store store;
  std::int32_t column;
};

// The cells that carry a value; the others hold the page's labels. The
// page lays the values out in this fixed order, so position is meaning.
constexpr CellRule kCellRules[] = {
    {3, Store::kSymbol, 1},  {5, Store::kText, 2},     {7, Store::kExchange, 1},
    {9, Store::kText, 3},    {11, Store::kText, 4},    {13, Store::kText, 5},
    {15, Store::kText, 6},   {17, Store::kText, 7},    {19, Store::kText, 8},
    {21, Store::kChange, 9}, {23, Store::kVolume, 11}, {25, Store::kText, 12},
    {27, Store::kText, 13},  {29, Store::kText, 14},   {32, Store::kText, 15},
    {33, Store::kText, 16},
};
constexpr std::size_t kCellsRead = 33;

// The cell texts of the reduced section, up to the last cell any rule
// reads. The walk stops at the end of the list instead of starting over,
// so a short section never hands its first cells to later columns.
std::vector<std::string_view> ReadCells(std::string_view text) {
  std::vector<std::string_view> cells;
  Pos position = 0;
  while (cells.size() < kCellsRead) {
    const std::string_view cell = NextToken(text, position, kCellSeparator);
    if (position == 0) break;
    cells.push_back(cell);
  }
  return cells;
}

double Finite(double value, const char* what) {
  if (!std::isfinite(value))
    Raise(ErrorKind::kOverflow, std::string(what) + " past the double range");
  return value;
}

// The change in percent of the previous close, which is last minus change.
double ChangePercent(double change, double last) {
  const double points = Finite(change * 100.0, "the change in points");
  const double previousClose = Finite(last - change, "the previous close");
  if (previousClose == 0.0) {
    if (points == 0.0) Raise(ErrorKind::kOverflow, "a change of 0 from a previous close of 0");
    Raise(ErrorKind::kDivisionByZero, "a change from a previous close of 0");
  }
  return Finite(points / previousClose, "the change in percent");
}

// A column that "N/A" left empty reads as 0.
double ColumnNumber(const Variant& cell) {
  return ReadRegionalNumber(cell.ToText());
}

// A change of zero, or none, says nothing about the move; both columns get
// Null. The change text is stored before the percent is worked out, so a
// change that is no number still leaves it in the row.
void StoreChange(std::string_view value, const Variant& last, Variant& change, Variant& percent) {
  if (LeadingNumber(value) == 0.0) {
    change = Variant::Null();
    percent = Variant::Null();
    return;
  }
  change = Variant(std::string(value));
  const double changeNumber = ReadRegionalNumber(value);
  // Copied rather than moved in: GCC 12 sees the inlined move of a number
  // into a cell as a read of an uninitialised string and fails the build.
  const Variant result(ChangePercent(changeNumber, ColumnNumber(last)));
  percent = result;
}

std::string HostExchange(std::string_view exchange) {
  return exchange == "TSE" ? "T" : std::string(exchange);
}

}  // namespace

QCanoe::QCanoe() {
  WriteSiteProfile(vlCanoe);
}

void QCanoe::ProcessQuotes(std::string& srcData) {
  if (srcData.empty()) return;
  const std::size_t heading = srcData.find(kQuoteHeading);
  if (heading == std::string::npos) return;
  const std::size_t start = heading + kQuoteHeading.size();
  const std::size_t end = srcData.find(kSectionEnd, start);
  if (end == std::string::npos) return;
  ToPos(end);

  std::string section = srcData.substr(start, end - start);
  ReplaceEach(section, kReduction);
  StripTags(section);
  srcData = std::move(section);
  FillQuoteRow(srcData);
}

void QCanoe::FillQuoteRow(const std::string& text) {
  PrepareQuoteTable(kCanoeFieldList, kFieldSeparator);
  const std::vector<std::string_view> cells = ReadCells(text);
  for (const CellRule& rule : kCellRules) {
    if (rule.cell > cells.size()) break;  // the section ended early
    const std::string_view value = cells[rule.cell - 1];
    Variant& cell = QuoteCell(rule.column, kQuoteRow);
    switch (rule.store) {
      case Store::kSymbol:
        cell = Variant(std::string(value));
        break;
      case Store::kExchange:
        cell = Variant(HostExchange(value) + ":" + cell.ToText());
        break;
      case Store::kText:
        if (value != kCanoeNotAvailable) cell = Variant(std::string(value));
        break;
      case Store::kChange:
        StoreChange(value, QuoteCell(rule.column - 1, kQuoteRow), cell,
                    QuoteCell(rule.column + 1, kQuoteRow));
        break;
      case Store::kVolume:
        if (value != kCanoeNotAvailable) cell = Variant(ReadRegionalNumber(value) / 1000.0);
        break;
    }
  }
}

}  // namespace korvane
