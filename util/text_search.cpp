#include "util/text_search.h"

#include <string.h>

namespace korvane {
namespace {

// Up to this length a search that compares the whole pattern at each
// candidate stays within a constant factor of linear and is quicker than the
// general search below.
constexpr std::size_t kShortPattern = 16;

// The C library's search is linear, but it walks the text a byte at a time.
// A scan for the pattern's first byte runs many bytes per step and wins
// whenever that byte is rare (CR, "&", "N"); where it keeps stopping at
// bytes that start no match (";" in a row text, "<" in a page) the search
// hands the rest of the text to the library.
constexpr std::size_t kBytesPerMiss = 64;
constexpr std::size_t kMissesAllowed = 8;

}  // namespace

std::size_t TextSearch::FindShort(std::string_view text, std::size_t from) const {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin + from;
  std::size_t misses = 0;
  while (static_cast<std::size_t>(end - at) >= pattern_.size()) {
    const auto* hit = static_cast<const char*>(
        memchr(at, pattern_[0], static_cast<std::size_t>(end - at) - pattern_.size() + 1));
    if (hit == nullptr) return std::string_view::npos;
    // A short compare inline: a library call per candidate costs more than
    // the few bytes it would compare.
    std::size_t matched = 1;
    while (matched < pattern_.size() && hit[matched] == pattern_[matched])
      ++matched;
    if (matched == pattern_.size()) return static_cast<std::size_t>(hit - begin);
    at = hit + 1;
    ++misses;
    if (misses > kMissesAllowed &&
        misses * kBytesPerMiss > static_cast<std::size_t>(at - (begin + from))) {
      const void* found =
          memmem(at, static_cast<std::size_t>(end - at), pattern_.data(), pattern_.size());
      return found == nullptr ? std::string_view::npos
                              : static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    }
  }
  return std::string_view::npos;
}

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
    return FindShort(text, from);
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
