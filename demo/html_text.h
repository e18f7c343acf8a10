#pragma once

#include <string>
#include <string_view>

namespace korvane::demo {

// Escapes &, <, > and " for text placed into a page.
std::string HtmlEscape(std::string_view text);

}  // namespace korvane::demo
