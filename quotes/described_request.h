#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/site_description.h"

namespace korvane {

// Why a described site does not ask for a symbol: its exchange has no rule.
inline constexpr std::string_view kDeclinedBySymbolRules = "declined by the site's symbol rules";

// The host symbol as the described site is asked for it: an index by its
// pair, any other symbol by the rule of its exchange (`T:{code}.TO` makes
// T:ABC ABC.TO). None when no pair or rule takes it.
std::optional<std::string> DescribedSiteSymbol(const SiteDescription& site,
                                               std::string_view hostSymbol);

// One request to a described site: the URL and its header lines.
struct DescribedRequest {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  friend bool operator==(const DescribedRequest&, const DescribedRequest&) = default;
};

// The request for one batch of site symbols: each symbol percent-encoded,
// joined by the separator into {symbols} (or alone in {symbol}), the key in
// {key} (percent-encoded in the URL, as it stands in a header).
DescribedRequest BuildRequest(const SiteDescription& site,
                              std::span<const std::string> siteSymbols);

// The same request as it may be shown (status texts, --verbose, logs,
// errors): the key reads "***".
DescribedRequest ShownRequest(const SiteDescription& site,
                              std::span<const std::string> siteSymbols);

// `text` with every occurrence of the site's key, as it stands and as the
// URL carries it, replaced by "***": for any text that may have picked the
// key up from a request (a transfer's error, a page's echo).
std::string HideKey(const SiteDescription& site, std::string_view text);

// RFC 3986: every byte but the unreserved A-Z a-z 0-9 - . _ ~ as %XX.
std::string PercentEncode(std::string_view text);

}  // namespace korvane
