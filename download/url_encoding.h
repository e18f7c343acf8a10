#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Percent-encodes the characters of one site symbol that could change the
// request: blanks and control characters, the URL delimiters, "+" (it joins
// the symbols of a batch) and every byte of a non-ASCII character. Ordinary
// symbols come out byte for byte as they went in.
std::string EncodeSymbolForUrl(std::string_view symbol);

}  // namespace korvane
