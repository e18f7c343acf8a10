#include "demo/site_symbols.h"

#include <array>
#include <map>

namespace korvane::demo {
namespace {

struct SuffixRow {
  std::string_view prefix;
  std::string_view yahoo;
  std::string_view canoe;
};

constexpr std::array kSuffixes = {
    SuffixRow{"T", ".TO", "-T"}, SuffixRow{"Q", "", "-O"},   SuffixRow{"Z", "", "-N"},
    SuffixRow{"A", ".AL", "-L"}, SuffixRow{"M", ".M", "-R"}, SuffixRow{"V", ".V", ".V"},
    SuffixRow{"I", "", "I"},
};

const SuffixRow* FindSuffix(std::string_view prefix) {
  for (const SuffixRow& row : kSuffixes)
    if (row.prefix == prefix) return &row;
  return nullptr;
}

// Yahoo folds the share parts into the code in lower case: ABC.PR.A is
// ABC_pa, XYZ.UN is XYZ_u, PNR.IR is PNRir, KTL.B is KTLb.
std::string YahooCode(std::string_view code) {
  const auto dot = code.find('.');
  std::string result(code.substr(0, dot));
  std::string_view rest = dot == std::string_view::npos ? std::string_view{} : code.substr(dot + 1);
  while (!rest.empty()) {
    const auto next = rest.find('.');
    const std::string_view part = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    if (part == "UN") {
      result += "_u";
    } else if (part == "PR") {
      result += "_p";
    } else if (part == "IR") {
      result += "ir";
    } else if (part.size() == 1 && part[0] >= 'A' && part[0] <= 'Z') {
      result += static_cast<char>(part[0] - 'A' + 'a');
    }
  }
  return result;
}

bool Carries(const Carriers& carriers, Site site) {
  switch (site) {
    case Site::kStockwatch:
      return carriers.stockwatch;
    case Site::kYahoo:
      return carriers.yahoo;
    case Site::kCanoe:
      return carriers.canoe;
  }
  return false;
}

class SymbolBook {
 public:
  SymbolBook() {
    for (const Security& security : Universe()) {
      Add(Site::kStockwatch, std::string(security.hostSymbol), {&security, nullptr});
      Add(Site::kYahoo, YahooSymbol(security), {&security, nullptr});
      Add(Site::kCanoe, CanoeSymbol(security.hostSymbol), {&security, nullptr});
    }
    for (const SpecialSymbol& special : SpecialSymbols()) {
      Add(Site::kStockwatch, std::string(special.hostSymbol), {nullptr, &special});
      Add(Site::kYahoo, YahooSymbol(special.hostSymbol), {nullptr, &special});
      Add(Site::kCanoe, CanoeSymbol(special.hostSymbol), {nullptr, &special});
    }
  }

  Listing Find(Site site, std::string_view symbol) const {
    const auto& names = books_[static_cast<std::size_t>(site)];
    const auto found = names.find(symbol);
    return found == names.end() ? Listing{} : found->second;
  }

 private:
  void Add(Site site, std::string symbol, Listing listing) {
    // A site that has no name for a listing simply does not know it.
    if (symbol.empty()) return;
    // A fund without exchange prefix is Yahoo's alone.
    if (site == Site::kStockwatch && listing.security && HostPrefix(symbol).empty()) return;
    if (listing.security && !Carries(CarriersOf(*listing.security), site)) return;
    books_[static_cast<std::size_t>(site)].emplace(std::move(symbol), listing);
  }

  std::array<std::map<std::string, Listing, std::less<>>, 3> books_;
};

}  // namespace

std::string YahooSymbol(const Security& security) {
  if (!security.yahooIndex.empty()) return std::string(security.yahooIndex);
  return YahooSymbol(security.hostSymbol);
}

std::string YahooSymbol(std::string_view hostSymbol) {
  const std::string_view prefix = HostPrefix(hostSymbol);
  if (prefix.empty()) return std::string(hostSymbol);
  const SuffixRow* suffix = FindSuffix(prefix);
  // Yahoo knows the index group only by the index names.
  if (!suffix || prefix == "I") return {};
  return YahooCode(HostCode(hostSymbol)) + std::string(suffix->yahoo);
}

std::string CanoeSymbol(std::string_view hostSymbol) {
  const std::string_view prefix = HostPrefix(hostSymbol);
  const SuffixRow* suffix = FindSuffix(prefix);
  if (!suffix) return {};
  return std::string(HostCode(hostSymbol)) + std::string(suffix->canoe);
}

std::string StockwatchRowSymbol(std::string_view hostSymbol) {
  const std::string_view prefix = HostPrefix(hostSymbol);
  if (prefix.empty()) return std::string(hostSymbol);
  return std::string(HostCode(hostSymbol)) + " - " + std::string(prefix);
}

Listing Lookup(Site site, std::string_view requestSymbol) {
  static const SymbolBook book;
  return book.Find(site, requestSymbol);
}

}  // namespace korvane::demo
