#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korvane::testing_support {

// The rows of `korvane --format csv`, by field name.
inline std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(std::move(field));
        field.clear();
      } else {
        field += c;
      }
    }
    fields.push_back(field);
    lines.push_back(fields);
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t f = 0; f < lines[0].size() && f < lines[i].size(); ++f)
      row[lines[0][f]] = lines[i][f];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace korvane::testing_support
