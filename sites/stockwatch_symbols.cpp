// The two translators between the host's symbols and Stockwatch's.

#include "sites/stockwatch.h"

namespace korvane {

std::string ToStockwatchSymbol(std::string_view symbol) {
  const bool taken = symbol.find_first_of("*:") != std::string_view::npos;
  return taken ? std::string(symbol) : std::string();
}

std::string FromStockwatchSymbol(std::string_view symbol) {
  if (symbol.find('*') != std::string_view::npos) return std::string(symbol);
  const std::size_t dash = symbol.find(" - ");
  if (dash == std::string_view::npos) return std::string(symbol);
  return std::string(symbol.substr(dash + 3)).append(":").append(symbol.substr(0, dash));
}

}  // namespace korvane
