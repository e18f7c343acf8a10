// The two translators between the host's symbols and Yahoo's.

#include "sites/yahoo.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/list_walk.h"
#include "util/symbol_tables.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

// How Yahoo writes one dot-separated share part behind the base.
std::string YahooPart(std::string_view part) {
  if (part == "UN") return "_u";
  if (part == "PR") return "_p";
  if (part == "IR") return "ir";
  // Ordinal comparison: every part from "A" up to "Z" alone, so "ZA" is out.
  if (part >= "A" && part <= "Z") {
    std::string lower(part);
    std::transform(lower.begin(), lower.end(), lower.begin(), ToAsciiLower);
    return lower;
  }
  return {};
}

std::string YahooGeneralRule(std::string_view code, std::string_view suffix) {
  const std::size_t dot = code.find('.');
  if (dot == std::string_view::npos) return std::string(code).append(suffix);
  std::string base(code.substr(0, dot));
  // The walk needs a final separator for the last part to be read.
  const std::string parts = std::string(code.substr(dot)) + ".";
  Pos position = 1;  // the first "." itself
  for (std::string_view part = NextToken(parts, position, "."); position != 0;
       part = NextToken(parts, position, ".")) {
    base += YahooPart(part);
  }
  return base.append(suffix);
}

std::string YahooSuffixToPrefix(std::string_view suffix) {
  for (const ExchangeSuffix& row : ExchangeSuffixes()) {
    if (!row.yahoo.empty() && row.yahoo.substr(1) == suffix) {
      return std::string(row.prefix).append(":");
    }
  }
  return std::string(suffix);
}

// Turns the share parts that Yahoo merges into a code as lower-case letters
// ("ABC_pir") back into the host's dot-separated parts ("ABC.IR.PR").
std::string DecodeShareParts(std::string_view code) {
  std::size_t baseLength = 0;
  while (baseLength < code.size() && IsAsciiUpper(code[baseLength]))
    ++baseLength;
  std::string base(code.substr(0, baseLength));
  std::string tail(code.substr(baseLength));
  if (const std::size_t ir = tail.find("ir"); ir != std::string::npos) {
    tail.erase(ir, 2);
    base += ".IR";
  }
  for (std::size_t i = 0; i < tail.size();) {
    const std::size_t length = Utf8SequenceLength(tail, i);
    const char c = tail[i];
    if (c == 'p') {
      base += ".PR";
    } else if (c == 'u') {
      base += ".UN";
    } else if (c != '_' && c != '.') {
      base += '.';
      base += length == 1 ? std::string(1, ToAsciiUpper(c)) : tail.substr(i, length);
    }
    i += length;
  }
  return base;
}

}  // namespace

std::string ToYahooSymbol(std::string_view symbol) {
  if (symbol.find('*') != std::string_view::npos) return {};
  HostParts parts;
  if (!SplitHostSymbol(symbol, parts)) {
    const bool endsInX = !symbol.empty() && ToAsciiUpper(symbol.back()) == 'X';
    return endsInX ? std::string(symbol) : std::string();
  }
  if (std::string_view index = YahooIndexFor(symbol); !index.empty()) return std::string(index);
  // Index groups hold nothing but the indices of the table.
  if (parts.prefix == "I") return {};
  if (parts.prefix == "Q" && parts.code.starts_with('$')) return {};
  const ExchangeSuffix* exchange = FindExchange(parts.prefix);
  return YahooGeneralRule(parts.code, exchange ? exchange->yahoo : parts.prefix);
}

std::string FromYahooSymbol(std::string_view quoted) {
  const std::string_view symbol = DropFirstAndLast(quoted);
  const std::size_t dot = symbol.rfind('.');
  if (dot == std::string_view::npos) {
    if (symbol.starts_with('^')) {
      if (std::string_view host = HostIndexFor(symbol); !host.empty()) return std::string(host);
    }
    return std::string(symbol);
  }
  const std::string_view code = symbol.substr(0, dot);
  const std::string prefix = YahooSuffixToPrefix(symbol.substr(dot + 1));
  if (!code.empty() && IsAsciiLower(code.back())) return prefix + DecodeShareParts(code);
  return prefix + std::string(code);
}

}  // namespace korvane
