#include "cli/quote_output.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>
#include <system_error>

#include "cli/text_width.h"
#include "util/numbers.h"

namespace korvane {
namespace {

bool NeedsCsvQuotes(std::string_view text) {
  for (char c : text) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void AppendCsvField(std::string& line, std::string_view text) {
  if (!NeedsCsvQuotes(text)) {
    line += text;
    return;
  }
  line += '"';
  for (char c : text) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

// A cell as CellText writes it, put straight into a CSV line: a finite
// number is written in place, the shortest text that reads back as it,
// and needs no quotes.
void AppendCsvCell(std::string& line, const Variant& cell) {
  char number[64];
  std::to_chars_result written{};
  switch (cell.Type()) {
    case kVtString:
      AppendCsvField(line, cell.AsString());
      return;
    case kVtSingle:
      if (!std::isfinite(cell.AsSingle())) break;
      written = WriteShortest(number, number + sizeof number, cell.AsSingle());
      break;
    case kVtDouble:
      if (!std::isfinite(cell.AsDouble())) break;
      written = WriteShortest(number, number + sizeof number, cell.AsDouble());
      break;
    default:
      break;
  }
  if (written.ptr != nullptr && written.ec == std::errc()) {
    line.append(number, static_cast<std::size_t>(written.ptr - number));
    return;
  }
  AppendCsvField(line, CellText(cell));
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string JsonValue(const Variant& cell) {
  switch (cell.Type()) {
    case kVtNull:
      return "null";
    case kVtString:
      return JsonString(cell.AsString());
    case kVtSingle:
    case kVtDouble: {
      const double value = cell.Type() == kVtSingle ? cell.AsSingle() : cell.AsDouble();
      // JSON has no number for these; a text keeps the value readable.
      return std::isfinite(value) ? cell.ToText() : JsonString(cell.ToText());
    }
    default:
      return JsonString(CellText(cell));
  }
}

// A cell for a reader's eyes: computed doubles (a percent change from
// Canoe, say) carry more digits than anyone reads, so they are cut to four
// decimals; the other formats keep every digit.
std::string DisplayText(const Variant& cell) {
  if (cell.Type() != kVtDouble || !std::isfinite(cell.AsDouble())) return CellText(cell);
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", cell.AsDouble());
  std::string shown = text;
  shown.erase(shown.find_last_not_of('0') + 1);
  if (shown.back() == '.') shown.pop_back();
  return shown == "-0" ? "0" : shown;
}

}  // namespace

std::string CellText(const Variant& cell) {
  if (cell.IsEmpty() || cell.IsNull()) return {};
  try {
    return cell.ToText();
  } catch (const Error&) {
    return "?";
  }
}

std::optional<QuoteTable> ReadQuoteTable(const Variant& table) {
  if (!table.IsArray()) return std::nullopt;
  const SafeArray& cells = table.AsArray();
  if (cells.Dimensions() != 2) return std::nullopt;
  const std::int32_t firstField = cells.LowerBound(1);
  const std::int32_t lastField = cells.UpperBound(1);
  const std::int32_t lastRow = cells.UpperBound(2);
  QuoteTable read;
  std::vector<std::int32_t> kept;
  std::map<std::string, int> seen;
  for (std::int32_t f = firstField; f <= lastField; ++f) {
    std::string name = CellText(cells.At(f, 0));
    if (name.empty()) {
      // The sites allocate a few spare fields; a value under no name would
      // be a column nobody can ask for.
      for (std::int32_t r = 1; r <= lastRow; ++r) {
        if (!cells.At(f, r).IsEmpty()) g_debug("a value in unnamed field %d is left out", f);
      }
      continue;
    }
    const int count = ++seen[name];
    if (count > 1) name += "_" + std::to_string(count);
    read.names.push_back(std::move(name));
    kept.push_back(f);
  }
  read.rows.reserve(static_cast<std::size_t>(std::max(lastRow, 0)));
  for (std::int32_t r = 1; r <= lastRow; ++r) {
    std::vector<Variant>& row = read.rows.emplace_back();
    row.reserve(kept.size());
    for (std::int32_t f : kept)
      row.push_back(cells.At(f, r));
  }
  return read;
}

void QuoteOutput::AddRow(const std::vector<std::string>& names, std::vector<Variant> cells) {
  std::vector<std::vector<Variant>> rows;
  rows.push_back(std::move(cells));
  AddRows(names, std::move(rows));
}

void QuoteOutput::AddRows(const std::vector<std::string>& names,
                          std::vector<std::vector<Variant>> rows) {
  // A name counts once some row has a cell under it.
  std::size_t width = 0;
  for (const std::vector<Variant>& row : rows)
    width = std::max(width, std::min(names.size(), row.size()));
  // Each name's column, found once for all the rows.
  std::vector<std::size_t> columns(width);
  for (std::size_t i = 0; i < width; ++i) {
    const auto known = std::find(fields_.begin(), fields_.end(), names[i]);
    columns[i] = static_cast<std::size_t>(known - fields_.begin());
    if (known == fields_.end()) fields_.push_back(names[i]);
  }
  // Room grows by doubling: room for exactly this table's rows would move
  // every row of the run again with every table.
  const std::size_t needed = rows_.size() + rows.size();
  if (rows_.capacity() < needed) rows_.reserve(std::max(needed, 2 * rows_.capacity()));
  // Where the table's columns are the run's first ones in the same order
  // (every table of a one-site run but the first), a row keeps its cells.
  bool inPlace = true;
  for (std::size_t i = 0; i < width; ++i)
    inPlace = inPlace && columns[i] == i;
  for (std::vector<Variant>& cells : rows) {
    if (inPlace) {
      cells.resize(std::min(width, cells.size()));
      cells.resize(fields_.size());
      rows_.push_back(std::move(cells));
      continue;
    }
    std::vector<Variant>& row = rows_.emplace_back(fields_.size());
    for (std::size_t i = 0; i < width && i < cells.size(); ++i)
      row[columns[i]] = std::move(cells[i]);
  }
}

std::vector<std::string> QuoteOutput::Columns(const std::vector<std::string>& chosen,
                                              std::vector<std::string>& unmatched) const {
  if (chosen.empty()) return fields_;
  std::vector<std::string> columns;
  for (const std::string& name : chosen) {
    auto field = std::find(fields_.begin(), fields_.end(), name);
    if (field == fields_.end()) {
      field = std::find_if(fields_.begin(), fields_.end(), [&](const std::string& known) {
        return g_ascii_strcasecmp(known.c_str(), name.c_str()) == 0;
      });
    }
    if (field == fields_.end()) unmatched.push_back(name);
    columns.push_back(field != fields_.end() ? *field : name);
  }
  return columns;
}

std::vector<std::size_t> QuoteOutput::Positions(const std::vector<std::string>& columns) const {
  std::vector<std::size_t> positions;
  positions.reserve(columns.size());
  for (const std::string& column : columns) {
    positions.push_back(static_cast<std::size_t>(std::find(fields_.begin(), fields_.end(), column) -
                                                 fields_.begin()));
  }
  return positions;
}

const Variant QuoteOutput::kNoCell;

const Variant& QuoteOutput::CellAt(const std::vector<Variant>& row, std::size_t position) {
  return position < row.size() ? row[position] : kNoCell;
}

void QuoteOutput::Print(std::ostream& out, OutputFormat format,
                        const std::vector<std::string>& columns) const {
  switch (format) {
    case OutputFormat::kTable:
      PrintTable(out, columns);
      break;
    case OutputFormat::kCsv:
      PrintCsv(out, columns);
      break;
    case OutputFormat::kJson:
      PrintJson(out, columns);
      break;
  }
}

// Columns are as wide as a terminal shows their widest text, so that a name
// with an accent or a wide character does not push the later columns out.
void QuoteOutput::PrintTable(std::ostream& out, const std::vector<std::string>& columns) const {
  if (rows_.empty()) return;
  std::vector<std::vector<std::string>> lines(1, columns);
  const std::vector<std::size_t> positions = Positions(columns);
  for (const std::vector<Variant>& row : rows_) {
    std::vector<std::string>& line = lines.emplace_back();
    for (std::size_t position : positions)
      line.push_back(DisplayText(CellAt(row, position)));
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const auto& line : lines) {
    for (std::size_t i = 0; i < line.size(); ++i)
      widths[i] = std::max(widths[i], TerminalWidth(line[i]));
  }
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool last = i + 1 == line.size();
      text += last ? line[i] : PadToWidth(line[i], widths[i]) + "  ";
    }
    out << text.substr(0, text.find_last_not_of(' ') + 1) << '\n';
  }
}

void QuoteOutput::PrintCsv(std::ostream& out, const std::vector<std::string>& columns) const {
  if (columns.empty()) return;
  // Each line is put together first and written whole.
  std::string line;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i != 0) line += ',';
    AppendCsvField(line, columns[i]);
  }
  line += "\r\n";
  out << line;
  const std::vector<std::size_t> positions = Positions(columns);
  for (const std::vector<Variant>& row : rows_) {
    line.clear();
    for (std::size_t i = 0; i < positions.size(); ++i) {
      if (i != 0) line += ',';
      AppendCsvCell(line, CellAt(row, positions[i]));
    }
    line += "\r\n";
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
}

// {"fields": [...], "rows": [{...}, ...]}: a Null cell is null, and an
// Empty cell (never written) is left out of its row.
void QuoteOutput::PrintJson(std::ostream& out, const std::vector<std::string>& columns) const {
  out << "{\"fields\": [";
  for (std::size_t i = 0; i < columns.size(); ++i)
    out << (i ? ", " : "") << JsonString(columns[i]);
  out << "],\n \"rows\": [";
  const std::vector<std::size_t> positions = Positions(columns);
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    out << (r ? ",\n  {" : "\n  {");
    bool first = true;
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const Variant& cell = CellAt(rows_[r], positions[i]);
      if (cell.IsEmpty()) continue;
      out << (first ? "" : ", ") << JsonString(columns[i]) << ": " << JsonValue(cell);
      first = false;
    }
    out << "}";
  }
  out << (rows_.empty() ? "]}\n" : "\n ]}\n");
}

}  // namespace korvane
