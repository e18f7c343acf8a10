#include "page_reading.h"

namespace korvane::demo::testing {

std::string Replace(std::string text, std::string_view find, std::string_view with,
                    std::size_t from) {
  std::string result = text.substr(0, from);
  std::size_t start = from;
  for (auto at = text.find(find, start); at != std::string::npos; at = text.find(find, start)) {
    result += text.substr(start, at - start);
    result += with;
    start = at + find.size();
  }
  return result + text.substr(start);
}

std::string WithoutTags(std::string text) {
  for (;;) {
    const auto open = text.find('<');
    const auto close = text.find('>');
    if (open == std::string::npos || close == std::string::npos || close < open) return text;
    text.erase(open, close - open + 1);
  }
}

std::vector<std::string> Terminated(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (auto at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  return pieces;
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

std::vector<std::string> CanoeCells(const std::string& page) {
  const auto heading = page.find("Current Quotes");
  if (heading == std::string::npos) return {};
  const auto start = heading + 14;
  const auto end = page.find("<BR>", start);
  if (end == std::string::npos) return {};
  std::string section = page.substr(start, end - start);
  section = Replace(Replace(section, "\n", ""), "\t", "");
  section = WithoutTags(Replace(section, "</TD>", "\t"));
  return Terminated(section, "\t");
}

namespace {

std::string QuoteRowsText(const std::string& page, std::string_view rowStart) {
  const auto headingStart = page.find("<tr");
  const auto headingEnd = page.find("</tr>", headingStart);
  const auto first = page.find(rowStart, headingEnd);
  if (first == std::string::npos) return {};
  const auto tableEnd = page.find("</table>", first);
  if (tableEnd == std::string::npos) return {};
  return page.substr(first, tableEnd - first);
}

std::vector<std::vector<std::string>> Lines(const std::string& rows) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : Terminated(rows, "\n")) {
    if (line.empty()) break;
    lines.push_back(Terminated(line, ";"));
  }
  return lines;
}

}  // namespace

std::vector<std::vector<std::string>> StockwatchBasicRows(const std::string& page) {
  std::string rows = QuoteRowsText(page, "<tr");
  rows = Replace(rows, "<tr", "\n<tr");
  rows = Replace(rows, "</td><td>", ";");
  rows = Replace(rows, "<td> <td>", ";;");
  rows = Replace(rows, "</td>", ";");
  rows = Replace(rows, "<td>", ";");
  rows = WithoutTags(rows);
  rows = Replace(rows, " ", ";");
  rows = Replace(rows, "\n;", "");
  rows = Replace(rows, "\n", ";\n");
  rows = Replace(rows, ";-;", " - ");
  rows = Replace(rows, "no;orders", ";no orders");
  return Lines(rows);
}

std::vector<std::vector<std::string>> StockwatchTradeTimeRows(const std::string& page) {
  std::string rows = QuoteRowsText(page, "<tr ");
  rows = Replace(rows, "<tr", "\n<tr", 4);
  rows = Replace(rows, "</td>", ";");
  rows = Replace(rows, "&nbsp;&nbsp;", ";");
  rows = Replace(rows, "&middot;", ";");
  rows = Replace(rows, "&nbsp;", "");
  rows = WithoutTags(rows) + "\n";
  return Lines(rows);
}

std::vector<std::string> StockwatchCompanyValues(const std::string& page) {
  const auto tableEnd = page.find("</table>");
  const auto headingsEnd = page.find("</tr>", tableEnd + 8);
  if (tableEnd == std::string::npos || headingsEnd == std::string::npos) return {};
  const auto valuesEnd = page.find("</tr>", headingsEnd + 7);
  if (valuesEnd == std::string::npos) return {};
  std::string values = page.substr(headingsEnd + 9, valuesEnd - headingsEnd - 9);
  values = Replace(Replace(values, "</td>", "\t"), "&nbsp;", "");
  values = WithoutTags(Replace(values, "\r\n", ""));
  return Terminated(values, "\t");
}

}  // namespace korvane::demo::testing
