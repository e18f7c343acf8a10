#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "server/variant.h"

namespace korvane {

enum class OutputFormat { kTable, kCsv, kJson };

// A quote table as the server raises it, read into field names and rows. A
// column without a name is left out, and a name repeated within one table
// gets "_2", "_3" ... so that every name of the run means one column.
struct QuoteTable {
  std::vector<std::string> names;
  std::vector<std::vector<Variant>> rows;  // cells in the order of `names`
};

// Reads a quote table (fields 1..F by rows 0..R, row 0 the names); nothing
// for a value of another shape.
std::optional<QuoteTable> ReadQuoteTable(const Variant& table);

// The rows of one run under one field list: the union of the fields of the
// tables in the order they were first seen, so the site's own order comes
// first and a later table's extra fields follow. Every format prints that
// one list: one header, one schema, however many tables the site sent.
class QuoteOutput {
 public:
  void AddRow(const std::vector<std::string>& names, std::vector<Variant> cells);
  // The rows of one table, each with its cells in the order of `names`.
  void AddRows(const std::vector<std::string>& names, std::vector<std::vector<Variant>> rows);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<std::string>& Fields() const { return fields_; }

  // The columns to print: every field when `chosen` is empty, else the
  // chosen names in their order, each spelled as the run's field it matches
  // (exactly, else ignoring case). A chosen name that matches no field stays
  // as asked (its cells are empty) and is added to `unmatched`.
  std::vector<std::string> Columns(const std::vector<std::string>& chosen,
                                   std::vector<std::string>& unmatched) const;

  void Print(std::ostream& out, OutputFormat format, const std::vector<std::string>& columns) const;
  void Print(std::ostream& out, OutputFormat format) const { Print(out, format, fields_); }

 private:
  // Where each column's cells stand in a row; past every row's end for a
  // column the run has no field for.
  std::vector<std::size_t> Positions(const std::vector<std::string>& columns) const;
  // A row's cell at a position, Empty where the row has no such field.
  static const Variant& CellAt(const std::vector<Variant>& row, std::size_t position);
  static const Variant kNoCell;
  void PrintTable(std::ostream& out, const std::vector<std::string>& columns) const;
  void PrintCsv(std::ostream& out, const std::vector<std::string>& columns) const;
  void PrintJson(std::ostream& out, const std::vector<std::string>& columns) const;

  std::vector<std::string> fields_;
  std::vector<std::vector<Variant>> rows_;  // cells by position in fields_
};

// A cell as plain text: Empty and Null as nothing, singles with the fewest
// digits that read back as the same single.
std::string CellText(const Variant& cell);

}  // namespace korvane
