#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The program holds every text as UTF-8, but quote sites answer in whatever
// their server was set up with; pages that are not UTF-8 are nearly always
// Windows-1252 (which browsers also assume for Latin-1 labels).

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF. NUL bytes are allowed.
bool IsValidUtf8(std::string_view bytes);

// Every byte becomes one character. The five bytes that Windows-1252 leaves
// undefined map to the control characters of the same number, as browsers do.
std::string DecodeWindows1252(std::string_view bytes);

// A reply body as the program uses it: kept when it is valid UTF-8, else
// decoded from Windows-1252.
std::string ReplyBodyToUtf8(std::string body);

}  // namespace korvane
