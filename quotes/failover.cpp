#include "quotes/failover.h"

#include <algorithm>
#include <map>
#include <set>

#include "quotes/site_names.h"
#include "sites/symbols.h"

namespace korvane {
namespace {

constexpr std::string_view kNoQuote = "no quote returned";
constexpr std::string_view kDeclined = "declined by the site's symbol rules";

std::vector<std::string> SplitBatch(const std::string& batch) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= batch.size()) {
    const auto plus = batch.find('+', start);
    const auto end = plus == std::string::npos ? batch.size() : plus;
    if (end > start) parts.push_back(batch.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

struct SiteReason {
  std::string site;
  std::string reason;
  bool aboutTheSite = false;  // the site was dead: the reason names it even alone
};

// What is known of each requested symbol while the sites are asked.
struct SymbolState {
  std::string symbol;
  std::optional<Quote> quote;
  std::vector<SiteReason> reasons;
  bool notASymbol = false;  // never asked for: no site could quote it
};

// A symbol is a word: one with a line break or an escape in it is asked of
// no site, and never reaches the common columns.
bool HoldsControlCharacter(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// Ties the rows of one site's replies to the symbols asked for. A site
// writes a symbol back in its own reading of the host form (Yahoo gives
// T:ABC.WT back as T:ABC.W.T, and picks the exchange letter of a US symbol
// itself), so a row matches a symbol when both ask the site for the same
// thing, or when the row holds the site form itself; a reply to a batch of
// one symbol with one row is that symbol's.
class RowMatcher {
 public:
  RowMatcher(std::int32_t site, const std::vector<SymbolState*>& asked)
      : site_(site), asked_(asked) {}

  SymbolState* Match(const SiteReply& reply, std::size_t rowCount, const std::string& rowSymbol) {
    std::vector<SymbolState*> candidates;
    if (!reply.batch.empty()) {
      const std::vector<std::string> parts = SplitBatch(reply.batch);
      for (SymbolState* state : asked_) {
        if (std::ranges::find(parts, ToSiteSymbol(state->symbol, site_)) != parts.end())
          candidates.push_back(state);
      }
    } else {
      candidates = asked_;
    }
    for (SymbolState* state : candidates) {
      if (state->symbol == rowSymbol && Free(state)) return Take(state);
    }
    const std::string rowSite = ToSiteSymbol(rowSymbol, site_);
    for (SymbolState* state : candidates) {
      if (!rowSite.empty() && ToSiteSymbol(state->symbol, site_) == rowSite && Free(state))
        return Take(state);
    }
    // A row the site could not place on an exchange (Yahoo's unknown US
    // symbol) carries the very form it was asked for.
    for (SymbolState* state : candidates) {
      if (ToSiteSymbol(state->symbol, site_) == rowSymbol && Free(state)) return Take(state);
    }
    if (candidates.size() == 1 && rowCount == 1 && Free(candidates[0])) return Take(candidates[0]);
    return nullptr;
  }

  bool Seen(const SymbolState* state) const { return taken_.contains(state); }

 private:
  bool Free(const SymbolState* state) const { return !taken_.contains(state); }
  SymbolState* Take(SymbolState* state) {
    taken_.insert(state);
    return state;
  }

  std::int32_t site_;
  std::vector<SymbolState*> asked_;
  std::set<const SymbolState*> taken_;
};

void AskSite(std::int32_t site, std::vector<SymbolState>& states, SiteDownloads& downloads,
             const MarketClock& clock, std::vector<Quote>& strays) {
  const std::string siteName(SiteName(site));
  std::vector<SymbolState*> asked;
  std::vector<std::string> symbols;
  for (SymbolState& state : states) {
    if (state.quote || state.notASymbol) continue;
    if (ToSiteSymbol(state.symbol, site).empty()) {
      state.reasons.push_back({siteName, std::string(kDeclined)});
      continue;
    }
    asked.push_back(&state);
    symbols.push_back(state.symbol);
  }
  if (asked.empty()) return;
  RowMatcher matcher(site, asked);
  std::map<const SymbolState*, std::string> rowReasons;
  const SiteRun run = downloads.Download(site, symbols);
  for (const SiteReply& reply : run.replies) {
    const std::vector<SiteRow> rows = ReadSiteTable(site, reply.table, clock);
    for (const SiteRow& row : rows) {
      SymbolState* state = matcher.Match(reply, rows.size(), row.symbol);
      if (!row.quote.last) {
        if (state) rowReasons[state] = NoPriceReason(row, site, state->symbol);
        continue;
      }
      Quote quote = row.quote;
      quote.site = siteName;
      if (!state) {
        // A quote no requested symbol claims still came from the site.
        quote.currency = CurrencyOf(quote.symbol);
        strays.push_back(std::move(quote));
        continue;
      }
      // A site may write the symbol back on another exchange than the
      // one asked for (Yahoo picks a US symbol's letter itself).
      if (&MarketOf(state->symbol) != &MarketOf(row.symbol))
        ReadLastTraded(quote, state->symbol, row.tradeText, clock);
      quote.symbol = state->symbol;
      quote.currency = CurrencyOf(state->symbol);
      state->quote = std::move(quote);
    }
  }
  // With a dead site, what it was never asked (or did not answer) is for
  // the next site, and the reason is the site's.
  std::set<std::string> answered;
  for (const std::string& batch : run.answeredBatches) {
    for (std::string& part : SplitBatch(batch))
      answered.insert(std::move(part));
  }
  for (SymbolState* state : asked) {
    if (state->quote) continue;
    if (run.deadReason && !answered.contains(ToSiteSymbol(state->symbol, site))) {
      state->reasons.push_back({siteName, *run.deadReason, true});
      continue;
    }
    const auto reason = rowReasons.find(state);
    state->reasons.push_back(
        {siteName, reason == rowReasons.end() ? std::string(kNoQuote) : reason->second});
  }
}

std::string ProblemText(const SymbolState& state) {
  if (state.notASymbol) return "not a symbol: it holds a control character";
  if (state.reasons.empty()) return std::string(kNoQuote);
  if (state.reasons.size() == 1 && !state.reasons[0].aboutTheSite) return state.reasons[0].reason;
  std::string text;
  for (const SiteReason& reason : state.reasons) {
    if (!text.empty()) text += "; ";
    text += reason.site + ": " + reason.reason;
  }
  return text;
}

}  // namespace

FetchResult FetchWithFailover(const std::vector<std::int32_t>& sites,
                              const std::vector<std::string>& symbols, SiteDownloads& downloads,
                              const MarketClock& clock) {
  std::vector<SymbolState> states;
  std::set<std::string> seen;
  for (const std::string& symbol : symbols) {
    if (seen.insert(symbol).second)
      states.push_back({symbol, std::nullopt, {}, HoldsControlCharacter(symbol)});
  }
  std::vector<Quote> strays;
  for (std::int32_t site : sites) {
    if (std::ranges::all_of(states, [](const SymbolState& state) {
          return state.quote.has_value() || state.notASymbol;
        }))
      break;
    AskSite(site, states, downloads, clock, strays);
  }
  FetchResult result;
  for (SymbolState& state : states) {
    if (state.quote) {
      result.quotes.push_back(std::move(*state.quote));
    } else {
      result.problems.push_back({state.symbol, ProblemText(state)});
    }
  }
  for (Quote& quote : strays)
    result.quotes.push_back(std::move(quote));
  return result;
}

}  // namespace korvane
