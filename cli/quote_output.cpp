#include "cli/quote_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace korvane {
namespace {

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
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

// The key of each column in a JSON row: its name, or its column number when
// the name is empty or already taken by an earlier column.
std::vector<std::string> JsonKeys(const std::vector<Variant>& names) {
  std::vector<std::string> keys;
  std::set<std::string> taken;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string key = CellText(names[i]);
    if (key.empty() || taken.contains(key)) key = std::to_string(i + 1);
    taken.insert(key);
    keys.push_back(key);
  }
  return keys;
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

void QuoteOutput::Add(const Variant& table) {
  if (!table.IsArray()) return;
  const SafeArray& cells = table.AsArray();
  if (cells.Dimensions() != 2) return;
  const std::int32_t firstField = cells.LowerBound(1);
  const std::int32_t lastField = cells.UpperBound(1);
  const std::int32_t lastRow = cells.UpperBound(2);
  std::vector<Variant> names;
  for (std::int32_t f = firstField; f <= lastField; ++f)
    names.push_back(cells.At(f, 0));
  if (blocks_.empty() || blocks_.back().names != names) blocks_.push_back({names, {}});
  for (std::int32_t r = 1; r <= lastRow; ++r) {
    std::vector<Variant>& row = blocks_.back().rows.emplace_back();
    for (std::int32_t f = firstField; f <= lastField; ++f)
      row.push_back(cells.At(f, r));
  }
}

int QuoteOutput::RowCount() const {
  int count = 0;
  for (const Block& block : blocks_)
    count += static_cast<int>(block.rows.size());
  return count;
}

void QuoteOutput::Print(std::ostream& out, OutputFormat format) const {
  switch (format) {
    case OutputFormat::kTable:
      PrintTable(out);
      break;
    case OutputFormat::kCsv:
      PrintCsv(out);
      break;
    case OutputFormat::kJson:
      PrintJson(out);
      break;
  }
}

void QuoteOutput::PrintTable(std::ostream& out) const {
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    std::vector<std::size_t> widths;
    for (const Variant& name : block.names)
      widths.push_back(DisplayText(name).size());
    for (const auto& row : block.rows) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        widths[i] = std::max(widths[i], DisplayText(row[i]).size());
      }
    }
    auto printLine = [&](const std::vector<Variant>& cells) {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) {
        std::string text = DisplayText(cells[i]);
        if (i + 1 < cells.size()) text.resize(widths[i], ' ');
        line += text + (i + 1 < cells.size() ? "  " : "");
      }
      out << line.substr(0, line.find_last_not_of(' ') + 1) << '\n';
    };
    if (b > 0) out << '\n';
    printLine(block.names);
    for (const auto& row : block.rows)
      printLine(row);
  }
}

void QuoteOutput::PrintCsv(std::ostream& out) const {
  for (const Block& block : blocks_) {
    auto printLine = [&](const std::vector<Variant>& cells) {
      for (std::size_t i = 0; i < cells.size(); ++i) {
        out << (i ? "," : "") << CsvField(CellText(cells[i]));
      }
      out << "\r\n";
    };
    printLine(block.names);
    for (const auto& row : block.rows)
      printLine(row);
  }
}

// Each table becomes {"fields": [...], "rows": [{...}, ...]}: a Null cell
// is null, and an Empty cell (never written) is left out of its row.
void QuoteOutput::PrintJson(std::ostream& out) const {
  out << "[";
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Block& block = blocks_[b];
    const std::vector<std::string> keys = JsonKeys(block.names);
    out << (b ? ",\n " : "\n ") << "{\"fields\": [";
    for (std::size_t i = 0; i < block.names.size(); ++i) {
      out << (i ? ", " : "") << JsonString(CellText(block.names[i]));
    }
    out << "],\n  \"rows\": [";
    for (std::size_t r = 0; r < block.rows.size(); ++r) {
      out << (r ? ",\n   {" : "\n   {");
      bool first = true;
      for (std::size_t i = 0; i < block.rows[r].size(); ++i) {
        const Variant& cell = block.rows[r][i];
        if (cell.IsEmpty()) continue;
        out << (first ? "" : ", ") << JsonString(keys[i]) << ": " << JsonValue(cell);
        first = false;
      }
      out << "}";
    }
    out << (block.rows.empty() ? "]}" : "\n  ]}");
  }
  out << (blocks_.empty() ? "]\n" : "\n]\n");
}

}  // namespace korvane
