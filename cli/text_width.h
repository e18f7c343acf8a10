#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// How many columns a terminal gives a UTF-8 text: East Asian wide characters
// take two, combining marks and other zero-width characters none, the rest
// one. A text that is not valid UTF-8 counts one column per byte.
std::size_t TerminalWidth(std::string_view text);

// The text followed by blanks up to `width` columns.
std::string PadToWidth(std::string text, std::size_t width);

}  // namespace korvane
