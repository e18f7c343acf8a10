#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace korvane {

// Counts the non-overlapping occurrences of `separator` in `text`.
Pos CountOccurrences(std::string_view text, std::string_view separator);

// Walks a separated list one token at a time. `position` starts at 0 and
// comes back as the 1-based position of the separator that ends the token,
// or 0 at the end of the list; text after the last separator is never
// returned. The next search starts one character after the previous
// separator's first character, so a two-character separator leaves its
// second character at the front of the next token.
//
// The token is a view into `text`: keep the text alive while using it.
//
// One call costs the text it searches plus the separator's length. A walk
// with a separator whose occurrences can overlap (a long run of one
// character, say) should use ListWalk, which stays linear for any separator.
std::string_view NextToken(std::string_view text, Pos& position, std::string_view separator);

// A walk over one separated list with the results of NextToken, built once
// for the walk. When a call takes up the position the previous call gave, the
// search goes on from where that one ended instead of reading the separator
// again, so a whole walk costs the text plus the separator's length even
// when every character starts a separator.
class ListWalk {
 public:
  // Both views must outlive the walk.
  ListWalk(std::string_view text, std::string_view separator);

  std::string_view Next(Pos& position);

  // Characters compared so far: what the walk's cost is measured by.
  std::size_t Steps() const { return steps_; }

 private:
  std::size_t Find();

  std::string_view text_;
  std::string_view separator_;
  // For each prefix length of the separator, the length of its longest
  // proper border (a prefix that is also a suffix).
  std::vector<std::size_t> border_;
  // Where the last search stopped: the position it returned, the index after
  // the separator it found, and the part of the separator that the text up
  // to there already matches for the next one.
  Pos lastPosition_ = 0;
  std::size_t resumeAt_ = 0;
  std::size_t resumeMatched_ = 0;
  std::size_t steps_ = 0;
};

}  // namespace korvane
