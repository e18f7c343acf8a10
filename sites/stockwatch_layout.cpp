// Page reading of the Stockwatch processor: recognising a page without
// quotes, turning the heading row into the field list, and cutting the quote
// rows and the company row out of the page as plain separated texts.

#include <array>

#include "sites/stockwatch.h"
#include "sites/stockwatch_fields.h"
#include "util/list_walk.h"
#include "util/text_clean.h"
#include "util/text_search.h"

namespace korvane {
namespace {

using namespace stockwatch;

// 1-based position of `marker` at or after the 1-based `start`, 0 if none.
Pos Find(std::string_view text, std::string_view marker, Pos start) {
  if (start < 1) {
    Raise(ErrorKind::kInvalidArgument, "searching the page from position " + std::to_string(start));
  }
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from > text.size()) return 0;
  const std::size_t found = TextSearch(marker).FindIn(text, from);
  return found == std::string_view::npos ? 0 : ToPos(found + 1);
}

// `position` moved on by `count`, raising the overflow error past the range.
Pos Advance(Pos position, Pos count) {
  return ToPos(static_cast<std::size_t>(position) + static_cast<std::size_t>(count));
}

// The text from the 1-based `from` up to, not including, the 1-based `to`.
std::string Between(std::string_view text, Pos from, Pos to) {
  if (from < 1 || to < from || static_cast<std::size_t>(to) > text.size() + 1) {
    Raise(ErrorKind::kInvalidArgument, "no text from position " + std::to_string(from) + " to " +
                                           std::to_string(to) + " of a page of " +
                                           std::to_string(text.size()) + " bytes");
  }
  return std::string(
      text.substr(static_cast<std::size_t>(from) - 1, static_cast<std::size_t>(to - from)));
}

constexpr std::string_view kTradeTimeColumn = "LastTraded;";
// Trade-time rows carry attributes, which tells them from stray rows.
constexpr std::string_view kTradeTimeRowStart = "<tr ";

// A heading cell with attributes becomes a plain cell tag followed by a tag
// that the stripping removes, so every cell starts with exactly one tab.
constexpr std::array<Replacement, 3> kHeadingCells{{
    {"\n", ""},
    {"<th ", "<th><"},
    {"<th>", "\t"},
}};

// Basic layout, before the tags go: every row on a line of its own and every
// cell boundary a ";" (an empty cell written "<td> <td>" keeps its place).
// These are the replacements "<tr" -> "\n<tr", "</td><td>" -> ";",
// "<td> <td>" -> ";;", "</td>" -> ";" and "<td>" -> ";", each over the whole
// text in that order, done in one pass: no replacement makes or breaks
// another's match (a ";" or "\n" is in no pattern), and no match of a later
// one can begin inside an earlier one's (each pattern's only "<" is its
// first byte but for "<td> <td>", whose second "<" begins no "</td><td>"),
// so at each "<" the first of them that matches is the one the steps take.
std::string BasicCellBoundaries(std::string_view rows) {
  struct Boundary {
    std::string_view tag;
    std::string_view with;
  };
  static constexpr Boundary kBoundaries[] = {
      {"</td><td>", ";"}, {"<td> <td>", ";;"}, {"</td>", ";"}, {"<td>", ";"}};
  std::string out;
  out.reserve(rows.size() + rows.size() / 8);
  std::size_t copied = 0;
  for (std::size_t at = rows.find('<'); at != std::string_view::npos; at = rows.find('<', at)) {
    const std::string_view rest = rows.substr(at);
    if (rest.starts_with("<tr")) {
      out.append(rows, copied, at - copied).append(1, '\n');
      copied = at;
      at += 3;
      continue;
    }
    const Boundary* found = nullptr;
    for (const Boundary& boundary : kBoundaries) {
      if (rest.starts_with(boundary.tag)) {
        found = &boundary;
        break;
      }
    }
    if (found == nullptr) {
      ++at;
      continue;
    }
    out.append(rows, copied, at - copied).append(found->with);
    at += found->tag.size();
    copied = at;
  }
  out.append(rows, copied);
  return out;
}

// Basic layout, after the tags: a cell holds its values separated by blanks,
// so every blank separates; the line starts lose their leading separator and
// every line ends with one; then the two texts that contain blanks of their
// own, a symbol's " - " and "no orders", are put back together. The first
// three, " " -> ";", "\n;" -> "" and "\n" -> ";\n", go in one pass: a line
// break followed by a separator goes with it, any other gets one before it.
constexpr std::array<Replacement, 2> kBasicJoins{{
    {";-;", " - "},
    {"no;orders", ";no orders"},
}};

std::string BasicValues(std::string_view rows) {
  std::string out;
  out.reserve(rows.size() + rows.size() / 16);
  auto separatorAt = [&](std::size_t at) { return rows[at] == ' ' || rows[at] == ';'; };
  std::size_t copied = 0;
  for (std::size_t at = 0; at < rows.size(); ++at) {
    const char c = rows[at];
    if (c != ' ' && c != '\n') continue;
    out.append(rows, copied, at - copied);
    if (c == ' ') {
      out += ';';
    } else if (at + 1 < rows.size() && separatorAt(at + 1)) {
      ++at;
    } else {
      out += ";\n";
    }
    copied = at + 1;
  }
  out.append(rows, copied);
  ReplaceEach(out, kBasicJoins);
  return out;
}

// Trade-time layout: values inside a cell are separated by a double
// non-breaking space or a middle dot, and blanks belong to the values.
constexpr std::array<Replacement, 4> kTradeTimeValues{{
    {"</td>", ";"},
    {"&nbsp;&nbsp;", ";"},
    {"&middot;", ";"},
    {"&nbsp;", ""},
}};

constexpr std::array<Replacement, 3> kCompanyValues{{
    {"</td>", "\t"},
    {"&nbsp;", ""},
    {"\r\n", ""},
}};

}  // namespace

std::string stockwatch::BasicRows(std::string_view rows) {
  std::string cells = BasicCellBoundaries(rows);
  StripTags(cells);
  return BasicValues(cells);
}

namespace {

std::string TradeTimeRows(std::string rows) {
  // The rows begin with the first row's own marker, which needs no line
  // break before it: the replacing starts behind it.
  ReplaceAll(rows, "<tr", "\n<tr", static_cast<Pos>(kTradeTimeRowStart.size()) + 1);
  ReplaceEach(rows, kTradeTimeValues);
  StripTags(rows);
  rows += '\n';
  return rows;
}

}  // namespace

void QStockwatch::ShowServerInfoPage(const std::string& reply) {
  std::string path;
  SkipOnError([&] { path = pages_.ProgramDirectory() + "/QServerInfo.htm"; });
  SkipOnError([&] { pages_.WriteTextFile(path, '"' + reply + "\"\r\n"); });
  SkipOnError([&] { pages_.ShowInfoWindow(); });
  SkipOnError([&] { pages_.NavigateInfoWindow(path); });
}

std::optional<QStockwatch::PagePiece> QStockwatch::ExtractHeadingRow(const std::string& reply) {
  const Pos rowStart = Find(reply, "<tr", 1);
  if (rowStart == 0) return std::nullopt;
  const Pos rowEnd = Find(reply, kRowEnd, rowStart);
  if (rowEnd == 0) return std::nullopt;
  std::string headings = Between(reply, rowStart, rowEnd);
  ReplaceEach(headings, kHeadingCells);
  StripTags(headings);
  headings += '\t';
  return PagePiece{std::move(headings), rowEnd};
}

void QStockwatch::BuildFieldList(std::string_view headings) {
  mFieldList.clear();
  mHeadingFields = 0;
  // The item before the first tab (whatever precedes the first cell) is
  // looked up like any other.
  Pos position = 0;
  for (std::string_view item = NextToken(headings, position, "\t"); position != 0;
       item = NextToken(headings, position, "\t")) {
    for (const HeadingFields& row : kHeadingFields) {
      if (row.heading != item) continue;
      mFieldList += row.fields;
      mHeadingFields += row.count;
    }
  }
  mFieldList += kCompanyFields;
}

QStockwatch::RowLayout QStockwatch::ChooseLayout() const {
  const bool tradeTime = mFieldList.find(kTradeTimeColumn) != std::string::npos;
  return tradeTime ? RowLayout::kTradeTime : RowLayout::kBasic;
}

std::optional<QStockwatch::PagePiece> QStockwatch::ExtractQuoteRows(const std::string& reply,
                                                                    Pos headingEnd,
                                                                    RowLayout layout) {
  const std::string_view rowMarker = layout == RowLayout::kTradeTime ? kTradeTimeRowStart : "<tr";
  const Pos rowsStart = Find(reply, rowMarker, headingEnd);
  if (rowsStart == 0) return std::nullopt;
  const Pos tableEnd = Find(reply, kTableEnd, rowsStart);
  if (tableEnd == 0) return std::nullopt;
  std::string rows = Between(reply, rowsStart, tableEnd);
  rows = layout == RowLayout::kTradeTime ? TradeTimeRows(std::move(rows)) : BasicRows(rows);
  return PagePiece{std::move(rows), tableEnd};
}

std::optional<std::string> QStockwatch::ExtractCompanyRow(const std::string& reply, Pos tableEnd) {
  // Below the quote table come a row of company headings and a row of values.
  const Pos headingsEnd = Find(reply, kRowEnd, Advance(tableEnd, kPastTableEnd));
  if (headingsEnd == 0) return std::nullopt;
  const Pos valuesEnd = Find(reply, kRowEnd, Advance(headingsEnd, kPastHeadingsRowEnd));
  if (valuesEnd == 0) return std::nullopt;
  std::string company = Between(reply, Advance(headingsEnd, kCompanyValuesStart), valuesEnd);
  ReplaceEach(company, kCompanyValues);
  StripTags(company);
  return company;
}

}  // namespace korvane
