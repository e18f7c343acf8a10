/*
 * Checks the two conversions between host symbols and the symbols of the web sites, ToSiteSymbol
 * for requests and ToHostSymbol for replies, against tables of literal strings. IndexRows and
 * SiteCases are shared by several tests, so one row is tried against more than one site or in both
 * directions. The helpers wrap Yahoo symbols in double quotes, loop over the cases and name the
 * failing input. The round-trip tests at the end feed the result of the first conversion into the
 * second, and so also pin down what is lost on the way.
 */
#include "sites/symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sites/site_table.h"
#include "support/raised_kind.h"
#include "util/error.h"

namespace korvane {
namespace {

// The first number that names no site.
const std::int32_t kPastTheTable = static_cast<std::int32_t>(WebSites().size());

// The host's index symbols and Yahoo's names for them, written out here so
// that a wrong row in the program's own table shows.
struct IndexRow {
  std::string host;
  std::string yahoo;
};

// The rows are read in both directions, so a host symbol or a Yahoo name may stand here only once:
// with a duplicate, one lookup would have to give two different answers and a test would fail.
const std::vector<IndexRow>& IndexRows() {
  static const std::vector<IndexRow> rows = {
      {"T:TI0000", "^TSE"}, {"T:TI2100", "^TSE1"}, {"T:TI2200", "^TSE2"},   {"T:TI0100", "^TMM"},
      {"T:TI0200", "^TGL"}, {"T:TI0300", "^TOG"},  {"T:TI0400", "^TPF"},    {"T:TI0500", "^TCP"},
      {"T:TI0600", "^TIP"}, {"T:TI0700", "^TRC"},  {"T:TI0800", "^TRTTRI"}, {"T:TI0900", "^TPP"},
      {"T:TI1000", "^TUT"}, {"T:TI1100", "^TCM"},  {"T:TI1200", "^TMR"},    {"T:TI1300", "^TFS"},
      {"T:TI1400", "^TMG"}, {"A:AIZZZ", "^ZZZ"},   {"M:MIXXM", "^XXM"},     {"V:VI0000", "^VSE1"},
      {"Q:$@CCO", "^IXIC"}, {"Q:$NDX", "^NDX"},    {"I:$INDU", "^DJI"},     {"I:$COMP", "^DJA"},
      {"I:$SPX", "^SPC"},   {"I:$OEX", "^OEX"},
  };
  return rows;
}

// ToHostSymbol takes the first and the last character off a Yahoo symbol whatever they are.
// Without these quotes "ABC.TO" would be cut to "BC.T" and come back as "TBC".
std::string Quoted(const std::string& symbol) {
  return "\"" + symbol + "\"";
}

// One host symbol and the request form each site gets; empty where the site
// declines the symbol.
struct SiteCase {
  std::string host;
  std::string stockwatch;
  std::string yahoo;
  std::string canoe;
};

// For Yahoo, "T:ABC.PR.A" becomes "ABC", then "_p" for PR, "a" for A and ".TO" for the exchange,
// so "ABC_pa.TO". The rows agree with a share part being kept when the whole part sorts between
// "A" and "Z": "YZ" gives "yz", while "ZA", "1" and "b" vanish. An index is looked up with its
// prefix, so "A:AIZZZ" gives "^ZZZ" but "T:AIZZZ" is an ordinary code. In every row the Stockwatch
// form is either the host symbol unchanged or nothing.
const std::vector<SiteCase>& SiteCases() {
  static const std::vector<SiteCase> cases = {
      {"T:ABC", "T:ABC", "ABC.TO", "ABC-T"},
      {"Q:ABCD", "Q:ABCD", "ABCD", "ABCD-O"},
      {"Z:AB", "Z:AB", "AB", "AB-N"},
      {"A:ABC", "A:ABC", "ABC.AL", "ABC-L"},
      {"M:ABC", "M:ABC", "ABC.M", "ABC-R"},
      {"V:ABC", "V:ABC", "ABC.V", "ABC.V"},
      {"T:ABC.PR.A", "T:ABC.PR.A", "ABC_pa.TO", "ABC.PR.A-T"},
      {"T:ABC.UN", "T:ABC.UN", "ABC_u.TO", ""},
      {"T:ABC.IR", "T:ABC.IR", "ABCir.TO", ""},
      {"T:ABC.B", "T:ABC.B", "ABCb.TO", "ABC.B-T"},
      {"T:ABC.WT", "T:ABC.WT", "ABCwt.TO", ""},
      {"T:ABC.1", "T:ABC.1", "ABC.TO", "ABC.1-T"},
      {"T:ABC..A", "T:ABC..A", "ABCa.TO", ""},
      {"T:TI0000", "T:TI0000", "^TSE", "TI0000-T"},
      {"T:TI9999", "T:TI9999", "TI9999.TO", "TI9999-T"},
      {"Q:$@CCO", "Q:$@CCO", "^IXIC", "$@CCO-O"},
      {"Q:$ABC", "Q:$ABC", "", "$ABC-O"},
      {"I:$INDU", "I:$INDU", "^DJI", "$INDUI"},
      {"I:ABC", "I:ABC", "", "ABCI"},
      {"X:ABC", "X:ABC", "ABCX", "ABCX"},
      {"t:ABC", "t:ABC", "ABCt", "ABCt"},
      {"ABCDX", "", "ABCDX", ""},
      {"ABCD", "", "", ""},
      {"*ABC", "*ABC", "", ""},
      {"T:AB*C", "T:AB*C", "", "AB*C-T"},
      {"", "", "", ""},
      // Rows beyond the worked table, each for one rule.
      {"abcx", "", "abcx", ""},
      {"T:ABC.Z", "T:ABC.Z", "ABCz.TO", "ABC.Z-T"},
      {"T:ABC.ZA", "T:ABC.ZA", "ABC.TO", ""},
      {"T:ABC.YZ", "T:ABC.YZ", "ABCyz.TO", ""},
      {"T:ABC.b", "T:ABC.b", "ABC.TO", "ABC.b-T"},
      {"T:ABC.PR.", "T:ABC.PR.", "ABC_p.TO", "ABC.PR.-T"},
      {"T:ABC.A1", "T:ABC.A1", "ABCa1.TO", ""},
      {"T:AB.\xC3\xA9", "T:AB.\xC3\xA9", "AB.TO", ""},
      {"T:AB.C\xC3\xA9", "T:AB.C\xC3\xA9", "ABc\xC3\xA9.TO", "AB.C\xC3\xA9-T"},
      {"Q:AB.PR", "Q:AB.PR", "AB_p", ""},
      {"Q:$NDX", "Q:$NDX", "^NDX", "$NDX-O"},
      {"I:$DJX", "I:$DJX", "", "$DJXI"},
      {"T:AIZZZ", "T:AIZZZ", "AIZZZ.TO", "AIZZZ-T"},
      {"A:AIZZZ", "A:AIZZZ", "^ZZZ", "AIZZZ-L"},
      {"V:VI0000", "V:VI0000", "^VSE1", "VI0000.V"},
      {":ABC", ":ABC", "ABC", "ABC"},
      {"T:A:B", "T:A:B", "A:B.TO", "A:B-T"},
      {"XY:ABC", "XY:ABC", "ABCXY", "ABCXY"},
  };
  return cases;
}

TEST(ToSiteSymbol, GivesTheStockwatchForm) {
  for (const SiteCase& c : SiteCases()) {
    // A failed EXPECT_EQ lets the loop run on, so several rows can fail in one run, and the host
    // symbol in the message is what tells them apart.
    EXPECT_EQ(ToSiteSymbol(c.host, vlStockwatch), c.stockwatch) << "host symbol " << c.host;
  }
}

TEST(ToSiteSymbol, GivesTheYahooForm) {
  for (const SiteCase& c : SiteCases()) {
    EXPECT_EQ(ToSiteSymbol(c.host, vlYahoo), c.yahoo) << "host symbol " << c.host;
  }
}

TEST(ToSiteSymbol, GivesTheCanoeForm) {
  for (const SiteCase& c : SiteCases()) {
    EXPECT_EQ(ToSiteSymbol(c.host, vlCanoe), c.canoe) << "host symbol " << c.host;
  }
}

// The site number has to be checked whatever the symbol looks like: even a symbol of the index
// table, which needs no further conversion, must give an empty string here. The numbers lie on
// both sides of the table, with kPastTheTable right at its upper edge.
TEST(ToSiteSymbol, GivesNothingWithoutAKnownSite) {
  for (std::int32_t site : {kNoWebSite, kPastTheTable, -2, 100}) {
    for (const SiteCase& c : SiteCases()) {
      EXPECT_EQ(ToSiteSymbol(c.host, site), "") << "site " << site << ", host symbol " << c.host;
    }
    for (const IndexRow& row : IndexRows()) {
      EXPECT_EQ(ToSiteSymbol(row.host, site), "")
          << "site " << site << ", host symbol " << row.host;
    }
  }
}

TEST(ToSiteSymbol, NamesEveryIndexTheYahooWay) {
  for (const IndexRow& row : IndexRows()) {
    EXPECT_EQ(ToSiteSymbol(row.host, vlYahoo), row.yahoo) << "host symbol " << row.host;
  }
}

// The reverse of the test before it. Together they show that the mapping is one to one over these
// rows.
TEST(ToHostSymbol, NamesEveryYahooIndexTheHostWay) {
  for (const IndexRow& row : IndexRows()) {
    EXPECT_EQ(ToHostSymbol(Quoted(row.yahoo), vlYahoo), row.host) << "Yahoo symbol " << row.yahoo;
  }
}

// `reply` is handed to ToHostSymbol exactly as it stands, so for Yahoo it must already hold the
// enclosing characters.
struct HostCase {
  std::string reply;
  std::string host;
};

// Takes the site once for the whole list, since the same reply text means different things to
// different sites: "ABC - T" is split for Stockwatch and left alone for Canoe.
void ExpectHostSymbols(std::int32_t site, const std::vector<HostCase>& cases) {
  for (const HostCase& c : cases) {
    EXPECT_EQ(ToHostSymbol(c.reply, site), c.host)
        << "site " << site << ", reply \"" << c.reply << "\"";
  }
}

// Yahoo reply symbols, given without the double quotes that enclose them
// in the reply.
std::vector<HostCase> QuotedYahooCases(const std::vector<HostCase>& unquoted) {
  // Only the reply side gets quotes; the expected host symbol is copied as it is. An empty reply
  // becomes two quote characters, which is just long enough not to be rejected.
  std::vector<HostCase> cases;
  for (const HostCase& c : unquoted)
    cases.push_back({Quoted(c.reply), c.host});
  return cases;
}

// "ABC_pa.TO" is read from its suffix: TO gives "T:", the capitals "ABC" are the base, and the
// tail "_pa" gives ".PR" and ".A". In "ABC_pir.TO" the "ir" is taken out first, so IR comes before
// PR. A suffix of no known exchange is put in front without a colon, as "ABC.X" to "XABC".
TEST(ToHostSymbol, ReadsTheYahooReplyForm) {
  ExpectHostSymbols(vlYahoo, QuotedYahooCases({
                                 {"ABC.TO", "T:ABC"},
                                 {"ABC.AL", "A:ABC"},
                                 {"ABC.M", "M:ABC"},
                                 {"ABC.V", "V:ABC"},
                                 {"ABC_pa.TO", "T:ABC.PR.A"},
                                 {"ABC_u.TO", "T:ABC.UN"},
                                 {"ABCir.TO", "T:ABC.IR"},
                                 {"ABCb.TO", "T:ABC.B"},
                                 {"ABC_pir.TO", "T:ABC.IR.PR"},
                                 {"ABCwt.TO", "T:ABC.W.T"},
                                 {"ABC.b.TO", "T:ABC.B"},
                                 {"ABCB.TO", "T:ABCB"},
                                 {"^TSE", "T:TI0000"},
                                 {"^DJI", "I:$INDU"},
                                 {"^IXIC", "Q:$@CCO"},
                                 {"^ABC", "^ABC"},
                                 {"ABCD", "ABCD"},
                                 {"ABC.X", "XABC"},
                                 {".TO", "T:"},
                                 {"", ""},
                             }));
}

// In a tail, "u" stands for UN and "p" for PR even without a "_" before them, while other single
// letters become their own capital: "iur" gives ".I.UN.R". When the first character is no capital
// the base is empty and every character turns into a part, as "2ABb" does.
TEST(ToHostSymbol, DecodesYahooSharePartsRuleByRule) {
  ExpectHostSymbols(vlYahoo, QuotedYahooCases({
                                 // only the first "ir" is a part
                                 {"ABCirir.TO", "T:ABC.IR.I.R"},
                                 // "ir" is found wherever it stands in the tail
                                 {"ABC_pira.TO", "T:ABC.IR.PR.A"},
                                 {"ABCiur.TO", "T:ABC.I.UN.R"},
                                 // the base ends at the first non-capital
                                 {"AB2b.TO", "T:AB.2.B"},
                                 {"2ABb.TO", "T:.2.A.B.B"},
                                 {"_p.TO", "T:.PR"},
                                 // a code that does not end in a lower-case letter is kept
                                 {"ABC_P.TO", "T:ABC_P"},
                                 {"ABCb1.TO", "T:ABCb1"},
                                 // the suffix is the text after the last "."
                                 {"A.B.C", "CA.B"},
                                 {"ABC.", "ABC"},
                                 {"ABC.to", "toABC"},
                                 {"ABCb.Q", "QABC.B"},
                                 // no ".": only a "^" symbol of the table changes
                                 {"TSE", "TSE"},
                                 {"^TSE ", "^TSE "},
                                 {"abc", "abc"},
                             }));
}

// One character is removed at each end, counted in characters and not in bytes: the angle quotes
// in the last case take two bytes each, and both bytes must go.
TEST(ToHostSymbol, RemovesWhateverEnclosesTheYahooSymbol) {
  ExpectHostSymbols(vlYahoo, {
                                 {"xABC.TOx", "T:ABC"},
                                 {"ABC.TO", "TBC"},
                                 {"''", ""},
                                 {"\xC2\xAB"
                                  "ABC.TO\xC2\xBB",
                                  "T:ABC"},
                             });
}

TEST(ToHostSymbol, RejectsAYahooSymbolShorterThanTwoCharacters) {
  // The third input is two bytes long but a single character, so a length check that counted bytes
  // would let it pass.
  for (const std::string symbol : {"", "\"", "\xC3\xA9"}) {
    EXPECT_EQ(KindRaisedBy([&] { ToHostSymbol(symbol, vlYahoo); }), ErrorKind::kInvalidArgument)
        << "input \"" << symbol << "\"";
  }
}

// True when `text` is well-formed UTF-8: every lead byte followed by the
// right number of continuation bytes and no stray continuation byte.
bool IsValidUtf8(const std::string& text) {
  // The header has no increment because the step depends on the lead byte; the body moves `i` on
  // by the length of the character just checked.
  for (std::size_t i = 0; i < text.size();) {
    // Plain char may be signed, and 0xC3 would then be negative and fail every range test below.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0x80) {
      // What gets here is a continuation byte without a lead, 0x80 to 0xBF, or one of 0xC0, 0xC1
      // and 0xF5 to 0xFF, which never begin a character in UTF-8.
      return false;
    }
    // Keeps the loop below from reading past the end. `i` is less than the size here, so the
    // subtraction cannot wrap; "\xE2\x82" alone has 2 bytes left where 3 are needed.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      // A continuation byte has 10 as its top two bits: 0xA9 & 0xC0 is 0x80, while the letter "b",
      // 0x62, gives 0x40.
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

TEST(ToHostSymbol, KeepsMultiByteCharactersOfAYahooSymbolWhole) {
  // The literals are broken after the last escape because a hex escape takes in every hex digit
  // that follows: "\xA9b" would be read as one escape and not as a byte and the letter "b".
  const std::vector<HostCase> cases = QuotedYahooCases({
      {"AB\xC3\xA9"
       "b.TO",
       "T:AB.\xC3\xA9.B"},
      {"AB\xE2\x82\xAC"
       "b.TO",
       "T:AB.\xE2\x82\xAC.B"},
      {"AB\xF0\x9F\x98\x80"
       "b.TO",
       "T:AB.\xF0\x9F\x98\x80.B"},
      {"ABC\xC3\xA9.TO", "T:ABC\xC3\xA9"},
      {"AB\xC3\xA9", "AB\xC3\xA9"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"ABCb.\xC3\xA9",
       "\xC3\xA9"
       "ABC.B"},
      {"\xC3\xA9_pir.TO", "T:.IR.\xC3\xA9.PR"},
  });
  ExpectHostSymbols(vlYahoo, cases);
  for (const HostCase& c : cases) {
    // The comparison above trusts the expected strings; this check does not depend on them, and
    // fails if a character was split even when the literal was written with the same mistake.
    EXPECT_TRUE(IsValidUtf8(ToHostSymbol(c.reply, vlYahoo))) << "reply \"" << c.reply << "\"";
  }
}

// A byte that belongs to no whole character becomes a part by itself, and reading goes on with the
// next one: the cut-off "\xE2\x82" gives two parts, and the "u" after it is still read as UN. The
// results are no valid UTF-8, so that check is left out here.
TEST(ToHostSymbol, KeepsTheCharactersAroundAMalformedByte) {
  ExpectHostSymbols(vlYahoo, QuotedYahooCases({
                                 {"AB\xC3p.TO", "T:AB.\xC3.PR"},
                                 {"AB\xE2\x82u.TO", "T:AB.\xE2.\x82.UN"},
                             }));
}

// The split is at the first " - ", with both blanks, and the text after it goes in front of a
// colon: "A - B - C" gives "B - C" and "A". A "*" at either end of the symbol leaves it unchanged.
// Quotes are not removed, and the empty string is accepted, unlike for Yahoo.
TEST(ToHostSymbol, ReadsTheStockwatchReplyForm) {
  ExpectHostSymbols(vlStockwatch, {
                                      {"ABC - T", "T:ABC"},
                                      {"ABC - V", "V:ABC"},
                                      {"ABC", "ABC"},
                                      {"*ABC - T", "*ABC - T"},
                                      {"A - B - C", "B - C:A"},
                                      {"ABC-T", "ABC-T"},
                                      {"", ""},
                                      {" - ", ":"},
                                      {"ABC - ", ":ABC"},
                                      {"ABC -T", "ABC -T"},
                                      {"ABC - T*", "ABC - T*"},
                                      {"\"ABC.TO\"", "\"ABC.TO\""},
                                  });
}

TEST(ToHostSymbol, GivesTheSymbolUnchangedForOtherSites) {
  const std::vector<std::string> symbols = {"", "\"", "ABC - T", "\"ABC.TO\"", "ABC-T", "^TSE"};
  // The element type of this list is deduced, so its entries must agree; the braces turn vlCanoe
  // into the std::int32_t of the other two.
  for (std::int32_t site : {std::int32_t{vlCanoe}, kNoWebSite, kPastTheTable}) {
    std::vector<HostCase> cases;
    for (const std::string& symbol : symbols)
      cases.push_back({symbol, symbol});
    ExpectHostSymbols(site, cases);
  }
}

// A host symbol, its Yahoo request form, and the host symbol that the reply
// form of that request turns back into.
struct RoundTrip {
  std::string host;
  std::string yahoo;
  std::string back;
};

// The second conversion gets the request form just computed, not the expected one, so `back`
// describes the real chain. The trace puts the host symbol into the message of either check.
void ExpectRoundTrips(const std::vector<RoundTrip>& trips) {
  for (const RoundTrip& trip : trips) {
    SCOPED_TRACE("host symbol " + trip.host);
    const std::string yahoo = ToSiteSymbol(trip.host, vlYahoo);
    EXPECT_EQ(yahoo, trip.yahoo);
    EXPECT_EQ(ToHostSymbol(Quoted(yahoo), vlYahoo), trip.back);
  }
}

TEST(YahooRoundTrip, BringsBackEveryIndex) {
  std::vector<RoundTrip> trips;
  for (const IndexRow& row : IndexRows())
    trips.push_back({row.host, row.yahoo, row.host});
  ExpectRoundTrips(trips);
}

TEST(YahooRoundTrip, BringsBackPlainCodesOfSuffixedExchanges) {
  ExpectRoundTrips({
      {"T:ABC", "ABC.TO", "T:ABC"},
      {"A:ABC", "ABC.AL", "A:ABC"},
      {"M:ABC", "ABC.M", "M:ABC"},
      {"V:ABC", "ABC.V", "V:ABC"},
      {"T:TI9999", "TI9999.TO", "T:TI9999"},
  });
}

// These request forms have no suffix, so the reply symbol alone cannot tell the exchange and no
// prefix can be restored from it.
TEST(YahooRoundTrip, DropsThePrefixOfUnsuffixedExchanges) {
  ExpectRoundTrips({
      {"Q:ABCD", "ABCD", "ABCD"},
      {"Z:AB", "AB", "AB"},
      {"ABCDX", "ABCDX", "ABCDX"},
      {"abcx", "abcx", "abcx"},
  });
}

// Parts are written in their given order, but IR is taken out first on the way back: "T:ABC.PR.IR"
// becomes "ABC_pir.TO" and returns as "T:ABC.IR.PR". With IR already first, or absent, these
// symbols return unchanged.
TEST(YahooRoundTrip, BringsBackSharePartsWithIrFirst) {
  ExpectRoundTrips({
      {"T:ABC.PR", "ABC_p.TO", "T:ABC.PR"},
      {"T:ABC.UN", "ABC_u.TO", "T:ABC.UN"},
      {"T:ABC.IR", "ABCir.TO", "T:ABC.IR"},
      {"T:ABC.B", "ABCb.TO", "T:ABC.B"},
      {"T:ABC.PR.A", "ABC_pa.TO", "T:ABC.PR.A"},
      {"A:ABC.UN.B", "ABC_ub.AL", "A:ABC.UN.B"},
      {"T:ABC.PR.IR", "ABC_pir.TO", "T:ABC.IR.PR"},
      {"T:ABC.A.IR", "ABCair.TO", "T:ABC.IR.A"},
      {"M:ABC.UN.IR.B", "ABC_uirb.M", "M:ABC.IR.UN.B"},
  });
}

// The Yahoo form has no mark between parts, so "wt" is read letter by letter as W and T. A part
// dropped from the request leaves no trace to restore.
TEST(YahooRoundTrip, SplitsLongPartsAndLosesDroppedOnes) {
  ExpectRoundTrips({
      {"T:ABC.WT", "ABCwt.TO", "T:ABC.W.T"},
      {"V:ABC.RTS", "ABCrts.V", "V:ABC.R.T.S"},
      {"T:ABC.1", "ABC.TO", "T:ABC"},
      {"T:ABC..A", "ABCa.TO", "T:ABC.A"},
      {"T:ABC.b", "ABC.TO", "T:ABC"},
      {"T:ABC.1.B", "ABCb.TO", "T:ABC.B"},
  });
}

// In "AB2b" the base stops at "AB", so "2" becomes a part of its own. "AB2" ends in a digit, not a
// lower-case letter, and is therefore not taken apart at all.
TEST(YahooRoundTrip, CutsABaseAtItsFirstNonCapital) {
  ExpectRoundTrips({
      {"T:AB2.B", "AB2b.TO", "T:AB.2.B"},
      {"T:A-B.PR", "A-B_p.TO", "T:A.-.B.PR"},
      {"T:AB2", "AB2.TO", "T:AB2"},
  });
}

// An unknown prefix is added to the end without a ".", so on the way back it looks like part of
// the code. The lower-case "t" is not taken for Toronto's "T".
TEST(YahooRoundTrip, LosesAPrefixOutsideTheHostConvention) {
  ExpectRoundTrips({
      {"X:ABC", "ABCX", "ABCX"},
      {"t:ABC", "ABCt", "ABCt"},
  });
}

}  // namespace
}  // namespace korvane
