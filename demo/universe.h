#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvane::demo {

// Where a security is listed. The Yahoo exchange name, the Canoe exchange
// cell and the host prefix all follow from it.
enum class Exchange {
  kToronto,
  kNasdaq,
  kNyse,
  kAmex,
  kAlberta,
  kMontreal,
  kVancouver,
  kIndexGroup
};

// How prices are quoted: in cents, in half cents (penny stocks), or in
// sixteenths (an old-fashioned New York listing that Yahoo still writes as
// fractions such as 12-3/8).
enum class PriceStyle { kCents, kHalfCents, kSixteenths };

enum class SecurityKind {
  kStock,
  kIndex,    // no bids, no volume, no company data
  kFund,     // a mutual fund: one price a day, known to Yahoo only
  kDormant,  // listed, but nobody trades it and nobody bids: "no orders"
};

struct Security {
  std::string_view hostSymbol;  // "T:ABC", "I:$INDU"; a fund has no prefix
  std::string_view name;
  Exchange exchange;
  SecurityKind kind;
  PriceStyle style;
  double basePrice;
  double dailyVolatility;       // typical day-to-day move of the log price
  std::int64_t dailyVolume;     // shares on an ordinary day
  double earnings;              // per share; 0 when not reported
  double dividend;              // per share and year, paid quarterly; 0 for none
  int exDividendDay;            // day of month of the quarterly ex-dividend date
  std::string_view yahooIndex;  // the Yahoo name of an index ("^TSE"), else empty
};

// Symbols that make the site misbehave on purpose, so that every unhappy
// path of a quote client can be tried by hand.
enum class Misbehaviour {
  kUnknownSymbol,  // no such security (every symbol outside the universe acts so)
  kChangedSymbol,  // Yahoo says the symbol changed; the others do not know it
  kNotReady,       // "Please wait..." for a few requests of the same batch, then the page
  kNeverReady,     // "Please wait..." for ever
  kUnavailable,    // the Stockwatch "Service Temporarily Unavailable" notice
  kEmptyReply,     // HTTP 200 with an empty body
  kProxyError,     // a proxy's "Proxy Client Configuration" error page
  kHangUp,         // the connection is closed without any reply
};

struct SpecialSymbol {
  std::string_view hostSymbol;
  Misbehaviour behaviour;
  std::string_view newYahooSymbol;  // for kChangedSymbol
  std::string_view description;
};

// A batch holding one of the page-level symbols gets a not-ready page this
// many times in a row before the real page comes.
inline constexpr int kNotReadyRepeats = 3;

// The sites that carry a listing. Most listings are on all three; a new
// listing is not on every site yet, and a site that does not carry it
// answers for it as for a symbol it does not know, so that a client that
// falls back from one site to the next has something to fall back for.
struct Carriers {
  bool stockwatch = true;
  bool yahoo = true;
  bool canoe = true;
};

double TickSize(PriceStyle style);
Carriers CarriersOf(const Security& security);

std::span<const Security> Universe();
std::span<const SpecialSymbol> SpecialSymbols();

// "T" for "T:ABC"; empty for a symbol without prefix.
std::string_view HostPrefix(std::string_view hostSymbol);
// "ABC" for "T:ABC"; the whole symbol when it has no prefix.
std::string_view HostCode(std::string_view hostSymbol);

}  // namespace korvane::demo
