#pragma once

#include <string_view>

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
std::string_view NextToken(std::string_view text, Pos& position, std::string_view separator);

}  // namespace korvane
