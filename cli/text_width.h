#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// How many columns a terminal gives a UTF-8 text: East Asian wide characters
// take two, combining marks and other zero-width characters none, the rest
// one. A text that is not valid UTF-8 counts one column per byte.
std::size_t TerminalWidth(std::string_view text);

// The longest start of the text that a terminal shows in at most `width`
// columns, never ending inside a character. A text that is not valid UTF-8
// is cut by bytes, as it is counted.
std::string CutToWidth(std::string_view text, std::size_t width);

// The text followed by blanks up to `width` columns.
std::string PadToWidth(std::string text, std::size_t width);

// Takes a terminal back to the start of its line and clears it, so that
// what is written next replaces the progress line standing there.
inline constexpr char kClearLine[] = "\r\033[K";

// The columns of the terminal on standard error, or 80 when it tells none
// (not a terminal, or one that reports no size).
std::size_t StderrColumns();

}  // namespace korvane
