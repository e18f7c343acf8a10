#pragma once

#include <span>
#include <string_view>

namespace korvane {

// One row of the index symbol table: the host's name of a market index and
// Yahoo's. Read left to right for requests and right to left for replies.
struct IndexSymbol {
  std::string_view host;
  std::string_view yahoo;
};

// One host exchange prefix letter with the exchange suffixes the sites use.
// An empty Yahoo suffix means Yahoo writes no exchange for that prefix.
struct ExchangeSuffix {
  std::string_view prefix;
  std::string_view yahoo;
  std::string_view canoe;
};

std::span<const ExchangeSuffix> ExchangeSuffixes();
// The row of a host exchange prefix letter, or none.
const ExchangeSuffix* FindExchange(std::string_view prefix);

// A host symbol cut at its first colon: "T:ABC.PR.A" is "T" and "ABC.PR.A".
struct HostParts {
  std::string_view prefix;
  std::string_view code;
};
// False, and `parts` untouched, when the symbol has no colon.
bool SplitHostSymbol(std::string_view symbol, HostParts& parts);

// The Yahoo name of a host index symbol, or empty when it is none.
std::string_view YahooIndexFor(std::string_view hostSymbol);
// The host name of a Yahoo index symbol, or empty when it is none.
std::string_view HostIndexFor(std::string_view yahooSymbol);

}  // namespace korvane
