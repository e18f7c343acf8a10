#include "quotes/described_request.h"

#include "util/ascii.h"

namespace korvane {
namespace {

constexpr std::string_view kHiddenKey = "***";

bool IsUnreserved(char c) {
  return IsAsciiDigit(c) || IsAsciiUpper(c) || IsAsciiLower(c) || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Replaces each {name} of a template; names the description reader did not
// accept never reach here.
std::string Fill(std::string_view form, std::string_view symbols, std::string_view key) {
  std::string filled;
  filled.reserve(form.size() + symbols.size() + key.size());
  std::size_t at = 0;
  while (at < form.size()) {
    const std::size_t open = form.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = form.find('}', open);
    if (close == std::string_view::npos) break;
    filled.append(form.substr(at, open - at));
    const std::string_view name = form.substr(open + 1, close - open - 1);
    filled.append(name == "key" ? key : symbols);
    at = close + 1;
  }
  filled.append(form.substr(at));
  return filled;
}

std::string JoinedSymbols(const SiteDescription& site, std::span<const std::string> symbols) {
  std::string joined;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    if (i > 0) joined += site.separator;
    joined += PercentEncode(symbols[i]);
  }
  return joined;
}

DescribedRequest Request(const SiteDescription& site, std::span<const std::string> symbols,
                         std::string_view urlKey, std::string_view headerKey) {
  const std::string joined = JoinedSymbols(site, symbols);
  DescribedRequest request{Fill(site.url, joined, urlKey), {}};
  for (const HeaderTemplate& header : site.headers)
    request.headers.push_back(header.name + ": " + Fill(header.value, "", headerKey));
  return request;
}

void ReplaceAllOf(std::string& text, std::string_view what) {
  if (what.empty()) return;
  std::size_t at = 0;
  while ((at = text.find(what, at)) != std::string::npos) {
    text.replace(at, what.size(), kHiddenKey);
    at += kHiddenKey.size();
  }
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    if (IsUnreserved(c)) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::optional<std::string> DescribedSiteSymbol(const SiteDescription& site,
                                               std::string_view hostSymbol) {
  for (const IndexPair& pair : site.indices)
    if (pair.host == hostSymbol) return pair.site;
  const std::size_t colon = hostSymbol.find(':');
  if (colon == std::string_view::npos || colon + 1 == hostSymbol.size()) return std::nullopt;
  const std::string_view exchange = hostSymbol.substr(0, colon);
  for (const SymbolRule& rule : site.symbolRules) {
    if (rule.exchange == exchange)
      return rule.before + std::string(hostSymbol.substr(colon + 1)) + rule.after;
  }
  return std::nullopt;
}

DescribedRequest BuildRequest(const SiteDescription& site,
                              std::span<const std::string> siteSymbols) {
  return Request(site, siteSymbols, PercentEncode(site.key), site.key);
}

DescribedRequest ShownRequest(const SiteDescription& site,
                              std::span<const std::string> siteSymbols) {
  return Request(site, siteSymbols, kHiddenKey, kHiddenKey);
}

std::string HideKey(const SiteDescription& site, std::string_view text) {
  std::string hidden(text);
  if (site.key.empty()) return hidden;
  ReplaceAllOf(hidden, site.key);
  const std::string encoded = PercentEncode(site.key);
  if (encoded != site.key) ReplaceAllOf(hidden, encoded);
  return hidden;
}

}  // namespace korvane
