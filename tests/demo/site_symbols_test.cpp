/*
 * Checks how a host symbol such as T:ABC is turned into the names used by Yahoo, Canoe and
 * Stockwatch, and how Lookup leads from such a name back to a listing or a special symbol. The
 * spellings are compared with a fixed table, while the way back is tried for the whole Universe.
 * Results are compared by address, so Lookup must point into the same storage that Universe hands
 * out.
 */
#include "demo/site_symbols.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace korvane::demo {
namespace {

// An empty text means that the host symbol gives no name for that site.
struct FormCase {
  const char* host;
  const char* yahoo;
  const char* canoe;
  const char* stockwatchRow;
};

TEST(SiteSymbols, ListingsAreNamedInEachSitesForm) {
  // The Toronto rows cover the Yahoo suffixes: .PR.A becomes _pa and .UN becomes _u, while .IR and
  // .B are joined on in lower case. On Canoe the exchange is a dash and a letter, except that
  // Vancouver takes .V and an index a bare I.
  const FormCase cases[] = {
      {"T:ABC", "ABC.TO", "ABC-T", "ABC - T"},
      {"T:ABC.PR.A", "ABC_pa.TO", "ABC.PR.A-T", "ABC.PR.A - T"},
      {"T:XYZ.UN", "XYZ_u.TO", "XYZ.UN-T", "XYZ.UN - T"},
      {"T:PNR.IR", "PNRir.TO", "PNR.IR-T", "PNR.IR - T"},
      {"T:KTL.B", "KTLb.TO", "KTL.B-T", "KTL.B - T"},
      {"Q:ABCD", "ABCD", "ABCD-O", "ABCD - Q"},
      {"Z:AB", "AB", "AB-N", "AB - Z"},
      {"A:CRB", "CRB.AL", "CRB-L", "CRB - A"},
      {"M:LVQ", "LVQ.M", "LVQ-R", "LVQ - M"},
      {"V:CDM", "CDM.V", "CDM.V", "CDM - V"},
      {"I:$INDU", "", "$INDUI", "$INDU - I"},
      {"MPCGX", "MPCGX", "", "MPCGX"},
  };
  for (const FormCase& c : cases) {
    EXPECT_EQ(YahooSymbol(c.host), c.yahoo) << c.host;
    EXPECT_EQ(CanoeSymbol(c.host), c.canoe) << c.host;
    EXPECT_EQ(StockwatchRowSymbol(c.host), c.stockwatchRow) << c.host;
  }
}

TEST(SiteSymbols, IndicesTakeTheirYahooNames) {
  std::set<std::string> names;
  // Passes the whole Security, since the host symbol alone gives an empty Yahoo name for $INDU in
  // the table above.
  for (const Security& security : Universe())
    if (security.kind == SecurityKind::kIndex) names.insert(YahooSymbol(security));
  for (const char* name : {"^TSE", "^DJI", "^IXIC", "^SPC"})
    EXPECT_TRUE(names.contains(name)) << name;
}

TEST(SiteSymbols, EveryListingIsFoundUnderItsOwnNameOnTheSitesThatCarryIt) {
  for (const Security& security : Universe()) {
    // A site that does not carry the listing must answer null even when a name for it can be
    // formed.
    const Carriers carriers = CarriersOf(security);
    EXPECT_EQ(Lookup(Site::kYahoo, YahooSymbol(security)).security,
              carriers.yahoo ? &security : nullptr)
        << security.hostSymbol;
    // A listing without an exchange prefix has no Canoe name to look up, as MPCGX shows above, and
    // must not be found on Stockwatch.
    const bool hasPrefix = !HostPrefix(security.hostSymbol).empty();
    EXPECT_EQ(Lookup(Site::kStockwatch, security.hostSymbol).security,
              hasPrefix && carriers.stockwatch ? &security : nullptr)
        << security.hostSymbol;
    if (hasPrefix) {
      EXPECT_EQ(Lookup(Site::kCanoe, CanoeSymbol(security.hostSymbol)).security,
                carriers.canoe ? &security : nullptr)
          << security.hostSymbol;
    }
  }
}

TEST(SiteSymbols, ANewListingIsOnStockwatchAndCanoeButNotYetOnYahoo) {
  EXPECT_EQ(Lookup(Site::kYahoo, "LNX.V").security, nullptr);
  EXPECT_NE(Lookup(Site::kCanoe, "LNX.V").security, nullptr);
  EXPECT_NE(Lookup(Site::kStockwatch, "V:LNX").security, nullptr);
}

TEST(SiteSymbols, UniverseHasAboutFortyDistinctListings) {
  std::set<std::string_view> symbols;
  for (const Security& security : Universe())
    symbols.insert(security.hostSymbol);
  // A repeated host symbol would collapse in the set and leave it smaller than the universe.
  EXPECT_EQ(symbols.size(), Universe().size());
  EXPECT_GE(symbols.size(), 38u);
}

TEST(SiteSymbols, CaseMattersInYahooNames) {
  // The class letter is lower case on Yahoo: T:KTL.B is KTLb.TO, so folding the case would lose
  // the difference from a plain symbol KTLB.
  EXPECT_NE(Lookup(Site::kYahoo, "KTLb.TO").security, nullptr);
  EXPECT_EQ(Lookup(Site::kYahoo, "KTLB.TO").security, nullptr);
  EXPECT_EQ(Lookup(Site::kYahoo, "abc.to").security, nullptr);
}

TEST(SiteSymbols, SpecialSymbolsAreFoundInEachSitesForm) {
  const Listing yahoo = Lookup(Site::kYahoo, "SLOW.TO");
  const Listing canoe = Lookup(Site::kCanoe, "SLOW-T");
  const Listing stockwatch = Lookup(Site::kStockwatch, "T:SLOW");
  ASSERT_NE(yahoo.special, nullptr);
  EXPECT_EQ(yahoo.special->behaviour, Misbehaviour::kNotReady);
  // The sites must share one record; an equal copy would not pass.
  EXPECT_EQ(canoe.special, yahoo.special);
  EXPECT_EQ(stockwatch.special, yahoo.special);
  EXPECT_EQ(yahoo.security, nullptr);
}

TEST(SiteSymbols, ChangedSymbolPointsAtAListedSecurity) {
  const Listing changed = Lookup(Site::kYahoo, "OLDCO.TO");
  ASSERT_NE(changed.special, nullptr);
  EXPECT_NE(Lookup(Site::kYahoo, changed.special->newYahooSymbol).security, nullptr);
}

TEST(SiteSymbols, UnknownSymbolIsNothing) {
  const Listing listing = Lookup(Site::kStockwatch, "T:NOSUCH");
  EXPECT_EQ(listing.security, nullptr);
  EXPECT_EQ(listing.special, nullptr);
}

}  // namespace
}  // namespace korvane::demo
