#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace korvane {

// Finds one pattern in texts, in time linear in the text searched and the
// pattern: a long pattern of repeated characters (aaa...ab) cannot make a
// search quadratic. Build it once for a pattern and reuse it for every
// search of a walk. The pattern must outlive the searcher.
class TextSearch {
 public:
  explicit TextSearch(std::string_view pattern);

  // The 0-based index of the first occurrence at or after `from`, npos when
  // there is none. An empty pattern is found at `from` when `from` is at
  // most the text's length.
  std::size_t FindIn(std::string_view text, std::size_t from) const;

 private:
  std::size_t FindShort(std::string_view text, std::size_t from) const;

  std::string_view pattern_;
  // For each prefix length, the length of its longest proper border
  // (prefix that is also a suffix); empty for short patterns.
  std::vector<std::size_t> border_;
};

// Whether `part` occurs in `text`; for the short markers that replies are
// checked for.
inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace korvane
