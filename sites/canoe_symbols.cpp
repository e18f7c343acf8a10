// The translator of the host's symbols into Canoe's. Canoe writes the
// symbols back as the host asked for them.

#include "sites/canoe.h"

#include "util/symbol_tables.h"

namespace korvane {

std::string ToCanoeSymbol(std::string_view symbol) {
  HostParts parts;
  if (!SplitHostSymbol(symbol, parts)) return {};
  const ExchangeSuffix* exchange = FindExchange(parts.prefix);
  // Canoe cannot take a two-letter share part such as PR or UN.
  const std::string_view code = parts.code;
  if (code.size() >= 3 && code[code.size() - 3] == '.') return {};
  return std::string(code).append(exchange ? exchange->canoe : parts.prefix);
}

}  // namespace korvane
