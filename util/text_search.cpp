#include "util/text_search.h"

#include <string.h>

namespace korvane {
namespace {

// Up to this length the library search, whose worst case is the text length
// times the pattern length, stays within a constant factor of linear and is
// quicker than the general search below.
constexpr std::size_t kShortPattern = 16;

}  // namespace

TextSearch::TextSearch(std::string_view pattern) : pattern_(pattern) {
  if (pattern.size() <= kShortPattern) return;
  border_.assign(pattern.size() + 1, 0);
  std::size_t k = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k])
      k = border_[k];
    if (pattern[i] == pattern[k]) ++k;
    border_[i + 1] = k;
  }
}

std::size_t TextSearch::FindIn(std::string_view text, std::size_t from) const {
  if (border_.empty()) {
    if (from > text.size()) return std::string_view::npos;
    if (pattern_.empty()) return from;
    // The C library's search: linear, and much quicker than a first-byte scan
    // followed by a comparison when the first byte is frequent (";" in a
    // row text, "<" in a page).
    const void* found =
        memmem(text.data() + from, text.size() - from, pattern_.data(), pattern_.size());
    return found == nullptr
               ? std::string_view::npos
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
  }
  std::size_t matched = 0;
  for (std::size_t i = from; i < text.size(); ++i) {
    while (matched > 0 && text[i] != pattern_[matched])
      matched = border_[matched];
    if (text[i] == pattern_[matched]) ++matched;
    if (matched == pattern_.size()) return i + 1 - matched;
  }
  return std::string_view::npos;
}

}  // namespace korvane
