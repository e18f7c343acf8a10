#include "tests/bus/scripted_server/scripted_processor.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "sites/site_table.h"

namespace korvane {
namespace {

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

Variant ReadCell(std::string_view text) {
  if (text == "N/A") return Variant::Null();
  const bool single = text.ends_with('f');
  const std::string_view digits = single ? text.substr(0, text.size() - 1) : text;
  double number = 0;
  const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size()) {
    return Variant(std::string(text));
  }
  return single ? Variant(static_cast<float>(number)) : Variant(number);
}

}  // namespace

void ScriptedProcessor::ProcessQuotes(std::string& srcData) {
  if (srcData.empty()) return;
  const std::vector<std::string_view> rows = Split(srcData, ';');
  const auto fieldCount = ToPos(Split(rows[0], ',').size());
  SafeArray table(kVtVariant, {{1, fieldCount}, {0, ToPos(rows.size())}});
  for (std::int32_t row = 0; row < ToPos(rows.size()); ++row) {
    const std::vector<std::string_view> cells = Split(rows[row], ',');
    if (ToPos(cells.size()) != fieldCount) {
      Raise(ErrorKind::kSubscriptOutOfRange, "a row with another number of cells");
    }
    for (std::int32_t field = 1; field <= fieldCount; ++field) {
      table.At(field, row) =
          row == 0 ? Variant(std::string(cells[field - 1])) : ReadCell(cells[field - 1]);
    }
  }
  gQuotes = Variant(std::move(table));
}

// This program's own choice of processor, so that the bus tests script their
// replies without depending on any quote site's format. Choosing a site
// writes a profile, as the site processors do.
std::shared_ptr<IProcessing> CreateScriptedProcessor(std::int32_t webSite) {
  if (FindWebSite(webSite) == nullptr) return nullptr;
  WriteSiteProfile(webSite, 10, "http://127.0.0.1:9/quotes?s=");
  return std::make_shared<ScriptedProcessor>();
}

}  // namespace korvane
