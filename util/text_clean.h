#pragma once

#include <span>
#include <string>
#include <string_view>

#include "util/error.h"

namespace korvane {

// Replaces every occurrence of `find` at or after the 1-based `start` and
// returns how many were replaced. Matches never overlap and a replacement is
// never searched again; the text is written once, at the end.
Pos ReplaceAll(std::string& text, std::string_view find, std::string_view replacement,
               Pos start = 1);

// One step of a chain of replacements, as a table of steps writes it.
struct Replacement {
  std::string_view find;
  std::string_view with;
};

// Runs ReplaceAll for every step in turn, each over the whole text.
void ReplaceEach(std::string& text, std::span<const Replacement> steps);

// The text without the characters of `blanks` at either end.
std::string_view Trim(std::string_view text, std::string_view blanks);

// Removes every tag: each "<" up to the first ">" after it. An unclosed "<"
// and a ">" outside a tag stay.
void StripTags(std::string& text);

// The text without its first and last character (a character being one
// UTF-8 sequence), as when the enclosing quotes of a field are removed.
// Raises the invalid-argument error for a text of fewer than two characters.
std::string_view DropFirstAndLast(std::string_view text);

// The byte length of the character that starts at byte `at` of `text`: the
// length of the well-formed UTF-8 sequence there, or 1 for a byte that
// starts none (a stray continuation, a truncated or malformed sequence), so
// that a walk always advances and never swallows the bytes after it.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// The longest start of `text` of at most `bytes` bytes that splits no UTF-8
// character: for a message that shows a piece of outside text.
std::string_view CutAtCharacter(std::string_view text, std::size_t bytes);

}  // namespace korvane
