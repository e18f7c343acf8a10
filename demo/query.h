#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::demo {

struct RequestTarget {
  std::string path;                           // without the query
  std::map<std::string, std::string> params;  // values percent-decoded
};

// Splits "/path?a=1&b=2" into its path and parameters. A parameter that
// occurs twice keeps its first value.
RequestTarget ParseTarget(std::string_view pathAndQuery);

// Decodes %XX escapes; a "%" that starts no valid escape stays as it is.
// "+" stays "+": the quote sites join symbols with it.
std::string PercentDecode(std::string_view text);

// "T:ABC+Q:ABCD+" gives T:ABC and Q:ABCD; empty symbols are dropped. The
// services of today's kind join symbols with "," instead.
std::vector<std::string> SplitSymbols(std::string_view list, char separator = '+');

}  // namespace korvane::demo
