#include "quotes/failover.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "platform/glib_time_zone.h"
#include "sites/site_table.h"
#include "sites/symbols.h"
#include "support/quote_table.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using testing_support::QuoteTable;

const MarketClock kClock(LoadTimeZone, 1797379200 + 20 * 3600);

// A stand-in for the sites: each knows some symbols (by host form) and a
// price for each; it answers in batches of its site's size, as the server
// would, and records every request.
class FakeSites : public SiteDownloads {
 public:
  struct Known {
    std::string rowSymbol;  // as the site writes it back
    Variant last;
    Variant bid;
  };

  void Know(std::int32_t site, const std::string& hostSymbol, Known known) {
    sites_[site][hostSymbol] = std::move(known);
  }
  void TakeDown(std::int32_t site) { down_.insert(site); }
  // The site answers `answered` batches, then is found dead: the run asks
  // it no more.
  void Die(std::int32_t site, std::size_t answered, std::string reason) {
    dying_[site] = {answered, std::move(reason)};
  }

  SiteRun Download(std::int32_t site, const std::vector<std::string>& hostSymbols) override {
    requests.emplace_back(site, hostSymbols);
    SiteRun run;
    if (down_.contains(site)) return run;
    const std::size_t batchSize = site == vlCanoe ? 1 : 200;
    std::vector<SiteReply>& replies = run.replies;
    const auto dying = dying_.find(site);
    std::vector<std::string> asked;
    for (std::size_t start = 0; start < hostSymbols.size(); start += batchSize) {
      if (dying != dying_.end() && asked.size() == dying->second.first) {
        run.deadReason = dying->second.second;
        run.answeredBatches = asked;
        break;
      }
      std::string batch;
      std::vector<std::vector<Variant>> rows;
      for (std::size_t i = start; i < std::min(hostSymbols.size(), start + batchSize); ++i) {
        batch += (batch.empty() ? "" : "+") + ToSiteSymbol(hostSymbols[i], site);
        const auto known = sites_[site].find(hostSymbols[i]);
        if (known == sites_[site].end()) continue;
        rows.push_back({known->second.rowSymbol, known->second.last, known->second.bid});
      }
      asked.push_back(batch);
      // Like Canoe, a reply without a quote makes no table at all.
      if (rows.empty()) continue;
      replies.push_back({batch, QuoteTable({"Symbol", "Last", "Bid"}, rows)});
    }
    return run;
  }

  std::vector<std::pair<std::int32_t, std::vector<std::string>>> requests;

 private:
  std::map<std::int32_t, std::map<std::string, Known>> sites_;
  std::set<std::int32_t> down_;
  std::map<std::int32_t, std::pair<std::size_t, std::string>> dying_;
};

std::vector<std::string> Symbols(const FetchResult& result) {
  std::vector<std::string> symbols;
  for (const Quote& quote : result.quotes)
    symbols.push_back(quote.symbol + "@" + quote.site);
  return symbols;
}

TEST(Failover, TheNextSiteIsAskedOnlyForTheSymbolsStillWithoutAPrice) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:ABC", {"T:ABC", 14.36f, "14.35"});
  sites.Know(vlYahoo, "T:NEW", {"T:NEW", Variant(), "Unknown Symbol"});
  sites.Know(vlCanoe, "T:NEW", {"T:NEW", "2.10", "2.05"});
  sites.Know(vlCanoe, "T:ABC", {"T:ABC", "99", "99"});
  const FetchResult result =
      FetchWithFailover({vlYahoo, vlCanoe, vlStockwatch}, {"T:NEW", "T:ABC"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:NEW@canoe", "T:ABC@yahoo"));
  EXPECT_EQ(result.quotes[0].last, 2.1);
  EXPECT_EQ(result.quotes[0].currency, "CAD");
  EXPECT_EQ(result.quotes[1].last, 14.36);
  EXPECT_TRUE(result.problems.empty());
  // Stockwatch is never asked: nothing was left for it.
  ASSERT_EQ(sites.requests.size(), 2u);
  EXPECT_THAT(sites.requests[0].second, ElementsAre("T:NEW", "T:ABC"));
  EXPECT_EQ(sites.requests[1].first, vlCanoe);
  EXPECT_THAT(sites.requests[1].second, ElementsAre("T:NEW"));
}

TEST(Failover, ASymbolNoSiteKnowsIsOneProblemWithEachSitesReason) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:BADSYM", {"T:BADSYM", Variant(), "Unknown Symbol"});
  const FetchResult result =
      FetchWithFailover({vlYahoo, vlCanoe, vlStockwatch}, {"T:BADSYM"}, sites, kClock);
  EXPECT_TRUE(result.quotes.empty());
  EXPECT_THAT(result.problems,
              ElementsAre(SymbolProblem{"T:BADSYM",
                                        "yahoo: unknown symbol; canoe: no quote returned; "
                                        "stockwatch: no quote returned"}));
}

TEST(Failover, WithOneSiteTheReasonIsTheSitesAlone) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:OLDCO", {"T:OLDCO", Variant(), "New: NWC.TO"});
  const FetchResult result = FetchWithFailover({vlYahoo}, {"T:OLDCO", "ABCD"}, sites, kClock);
  EXPECT_THAT(result.problems,
              ElementsAre(SymbolProblem{"T:OLDCO", "changed to T:NWC"},
                          SymbolProblem{"ABCD", "declined by the site's symbol rules"}));
  // A symbol the site declines is not sent to it.
  ASSERT_EQ(sites.requests.size(), 1u);
  EXPECT_THAT(sites.requests[0].second, ElementsAre("T:OLDCO"));
}

TEST(Failover, ASiteThatIsDownLeavesItsSymbolsToTheNext) {
  FakeSites sites;
  sites.TakeDown(vlYahoo);
  sites.Know(vlStockwatch, "T:ABC", {"T:ABC", 14.36f, "14.35"});
  const FetchResult result = FetchWithFailover({vlYahoo, vlStockwatch}, {"T:ABC"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:ABC@stockwatch"));
}

// One time-out per dead site: what the site did not answer goes to the next
// site, and the reason names the site even when it is the only one.
TEST(Failover, ADeadSitesUnansweredSymbolsGoToTheNextSiteWithItsReason) {
  FakeSites sites;
  for (const char* symbol : {"T:ABC", "Q:ABCD", "Z:AB", "T:NBK"})
    sites.Know(vlCanoe, symbol, {symbol, "1.5", Variant()});
  sites.Know(vlYahoo, "Q:ABCD", {"Q:ABCD", 40.89f, Variant()});
  sites.Know(vlYahoo, "Z:AB", {"Z:AB", 61.125f, Variant()});
  sites.Die(vlCanoe, 1, "timed out after 2 s");
  const FetchResult alone =
      FetchWithFailover({vlCanoe}, {"T:ABC", "Q:ABCD", "Z:AB"}, sites, kClock);
  EXPECT_THAT(Symbols(alone), ElementsAre("T:ABC@canoe"));
  EXPECT_THAT(alone.problems, ElementsAre(SymbolProblem{"Q:ABCD", "canoe: timed out after 2 s"},
                                          SymbolProblem{"Z:AB", "canoe: timed out after 2 s"}));
  const FetchResult failedOver =
      FetchWithFailover({vlCanoe, vlYahoo}, {"T:ABC", "Q:ABCD", "Z:AB", "T:NBK"}, sites, kClock);
  EXPECT_THAT(Symbols(failedOver), ElementsAre("T:ABC@canoe", "Q:ABCD@yahoo", "Z:AB@yahoo"));
  EXPECT_THAT(failedOver.problems,
              ElementsAre(SymbolProblem{"T:NBK",
                                        "canoe: timed out after 2 s; yahoo: no quote "
                                        "returned"}));
  EXPECT_THAT(sites.requests.back().second, ElementsAre("Q:ABCD", "Z:AB", "T:NBK"));
}

// A batch the site answered before it died keeps the reasons of its rows.
TEST(Failover, WhatADeadSiteAnsweredBeforeKeepsItsOwnReason) {
  FakeSites sites;
  sites.Know(vlCanoe, "Q:ABCD", {"Q:ABCD", "40", Variant()});
  sites.Die(vlCanoe, 2, "could not connect (Couldn't connect to server)");
  const FetchResult result =
      FetchWithFailover({vlCanoe}, {"T:BADSYM", "Q:ABCD", "Z:AB"}, sites, kClock);
  EXPECT_THAT(result.problems,
              ElementsAre(SymbolProblem{"T:BADSYM", "no quote returned"},
                          SymbolProblem{"Z:AB",
                                        "canoe: could not connect (Couldn't connect to "
                                        "server)"}));
}

TEST(Failover, ARowWrittenBackInTheSitesOwnFormStillMatchesItsSymbol) {
  FakeSites sites;
  // Yahoo splits a part of several letters and chooses the US prefix itself.
  sites.Know(vlYahoo, "T:ABC.WT", {"T:ABC.W.T", 1.5f, Variant()});
  sites.Know(vlYahoo, "Z:ABCD", {"Q:ABCD", 40.89f, Variant()});
  sites.Know(vlCanoe, "T:ABC.WT", {"T:ABC.WT", "9", Variant()});
  const FetchResult result =
      FetchWithFailover({vlYahoo, vlCanoe}, {"T:ABC.WT", "Z:ABCD"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:ABC.WT@yahoo", "Z:ABCD@yahoo"));
  EXPECT_EQ(sites.requests.size(), 1u);
}

TEST(Failover, AnUnknownUsSymbolIsToldApartByItsSiteForm) {
  FakeSites sites;
  // Yahoo cannot place an unknown code on an exchange: no prefix comes back.
  sites.Know(vlYahoo, "Q:ZZZZ", {"ZZZZ", Variant(), "Unknown Symbol"});
  sites.Know(vlYahoo, "T:ABC", {"T:ABC", 14.36f, Variant()});
  const FetchResult result = FetchWithFailover({vlYahoo}, {"T:ABC", "Q:ZZZZ"}, sites, kClock);
  EXPECT_THAT(result.problems, ElementsAre(SymbolProblem{"Q:ZZZZ", "unknown symbol"}));
}

TEST(Failover, ARepeatedSymbolIsAskedForOnce) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:ABC", {"T:ABC", 14.36f, Variant()});
  const FetchResult result = FetchWithFailover({vlYahoo}, {"T:ABC", "T:ABC"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:ABC@yahoo"));
  EXPECT_THAT(sites.requests[0].second, ElementsAre("T:ABC"));
}

TEST(Failover, ASymbolWithAControlCharacterIsAskedOfNoSite) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:ABC", {"T:ABC", 14.36f, Variant()});
  const FetchResult result =
      FetchWithFailover({vlYahoo, vlCanoe}, {"T:A\nBC", "T:ABC", "T:\x1b[2J"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:ABC@yahoo"));
  EXPECT_THAT(
      result.problems,
      ElementsAre(SymbolProblem{"T:A\nBC", "not a symbol: it holds a control character"},
                  SymbolProblem{"T:\x1b[2J", "not a symbol: it holds a control character"}));
  ASSERT_EQ(sites.requests.size(), 1u);
  EXPECT_THAT(sites.requests[0].second, ElementsAre("T:ABC"));
}

TEST(Failover, AQuoteNoSymbolClaimsIsStillKept) {
  FakeSites sites;
  sites.Know(vlYahoo, "T:ABC", {"T:XYZ", 1.0f, Variant()});
  sites.Know(vlYahoo, "T:DEF", {"T:DEF", 2.0f, Variant()});
  const FetchResult result = FetchWithFailover({vlYahoo}, {"T:ABC", "T:DEF"}, sites, kClock);
  EXPECT_THAT(Symbols(result), ElementsAre("T:DEF@yahoo", "T:XYZ@yahoo"));
  EXPECT_THAT(result.problems, ElementsAre(SymbolProblem{"T:ABC", "no quote returned"}));
}

}  // namespace
}  // namespace korvane
