/*
 * Checks the table of web sites through its public lookups, then the functions that act on a
 * chosen site: creating its processor and translating symbols. Several tests walk WebSites()
 * itself, so a site added to the table is covered by them at once. The processor tests work on the
 * shared globals gWebSite, gBatchSize and gQuoteUrl, so they reset that state before creating a
 * processor and again at the end, to leave nothing behind for later tests.
 */
#include "sites/site_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "server/shared_state.h"
#include "sites/symbols.h"
#include "support/no_pages.h"
#include "support/raised_kind.h"

namespace korvane {
namespace {

// The first number that names no site.
const std::int32_t kPastTheTable = static_cast<std::int32_t>(WebSites().size());

TEST(WebSites, FindsEachSiteByNumberAndName) {
  for (const auto& [number, name] : {std::pair{vlStockwatch, "stockwatch"},
                                     std::pair{vlYahoo, "yahoo"}, std::pair{vlCanoe, "canoe"}}) {
    ASSERT_NE(FindWebSite(number), nullptr) << name;
    EXPECT_EQ(FindWebSite(number)->name, name);
    EXPECT_EQ(FindWebSite(std::string_view(name)), FindWebSite(number));
  }
}

TEST(WebSites, KnowsNoOtherNumberOrName) {
  for (std::int32_t number : {kNoWebSite, -2, kPastTheTable, 100}) {
    EXPECT_EQ(FindWebSite(number), nullptr) << number;
    // The two lookups differ on a bad number: FindWebSite answers with nullptr, while WebSiteOf
    // raises an error.
    EXPECT_EQ(KindRaisedBy([&] { WebSiteOf(number); }), ErrorKind::kInvalidArgument) << number;
  }
  // Names match whole and in exact case: "stock" is just the start of a name, and "canoe " has a
  // blank too many.
  for (const char* name : {"", "Yahoo", "YAHOO", "stock", "canoe "})
    EXPECT_EQ(FindWebSite(std::string_view(name)), nullptr) << name;
}

TEST(WebSites, GivesEverySiteItsPlaceADistinctNameAndAUsableProfile) {
  std::set<std::string_view> names;
  for (const WebSite& site : WebSites()) {
    // Comparing addresses shows that the lookup returns the table's own entry. It also rules out a
    // number used twice, since the lookup could return just one of the two entries.
    EXPECT_EQ(&site, FindWebSite(site.number)) << site.name;
    EXPECT_TRUE(names.insert(site.name).second) << site.name;
    EXPECT_FALSE(site.displayName.empty()) << site.name;
    EXPECT_GT(site.batchSize, 0) << site.name;
    EXPECT_TRUE(site.quoteUrl.starts_with("http://")) << site.name;
    // A site that marks its finished page must also say how it is out of service.
    EXPECT_EQ(site.pageMarker.empty(), site.unavailableMarker.empty()) << site.name;
    // A site that writes messages for unquoted symbols names where and what.
    EXPECT_EQ(site.messageField.empty(), site.unknownSymbol.empty()) << site.name;
    EXPECT_EQ(site.messageField.empty(), site.changedSymbol.empty()) << site.name;
  }
}

TEST(WebSites, TellTheirMessagesForUnquotedSymbolsFromOtherTexts) {
  const WebSite& yahoo = WebSiteOf(vlYahoo);
  EXPECT_TRUE(yahoo.IsSymbolMessage("Unknown Symbol"));
  EXPECT_TRUE(yahoo.IsSymbolMessage("New: ABCN.TO"));
  for (const std::string_view text : {"", "N/A", "Unknown", "14.19", "new: ABC"})
    EXPECT_FALSE(yahoo.IsSymbolMessage(text)) << text;
  // A site without such messages takes no text for one.
  for (const std::string_view text : {"", "Unknown Symbol", "New: ABC"})
    EXPECT_FALSE(WebSiteOf(vlCanoe).IsSymbolMessage(text)) << text;
}

TEST(CreateProcessor, CreatesEachSitesProcessorWhichWritesItsProfile) {
  testing_support::NoPages pages;
  for (const WebSite& site : WebSites()) {
    // Without this reset, values left by the previous site could pass for ones written now.
    ResetSharedState();
    EXPECT_NE(CreateProcessor(site.number, pages), nullptr) << site.name;
    EXPECT_EQ(gWebSite, site.number);
    EXPECT_EQ(gBatchSize, site.batchSize);
    EXPECT_EQ(gQuoteUrl, site.quoteUrl);
  }
  ResetSharedState();
}

TEST(CreateProcessor, CreatesNothingAndWritesNothingForAnUnknownSite) {
  testing_support::NoPages pages;
  ResetSharedState();
  // A known profile goes in first, so that a failed creation that still touched the globals would
  // show.
  WriteSiteProfile(vlYahoo);
  for (std::int32_t number : {kNoWebSite, kPastTheTable}) {
    EXPECT_EQ(CreateProcessor(number, pages), nullptr) << number;
    EXPECT_EQ(gWebSite, vlYahoo);
  }
  ResetSharedState();
}

TEST(ToSiteSymbol, TranslatesThroughTheTableOfTheChosenSite) {
  for (const WebSite& site : WebSites()) {
    EXPECT_EQ(ToSiteSymbol("T:ABC", site.number), site.toSiteSymbol("T:ABC")) << site.name;
    const std::string reply = std::string(site.symbolQuote) + "ABC" + std::string(site.symbolQuote);
    EXPECT_EQ(ToHostSymbol(reply, site.number), site.toHostSymbol(reply)) << site.name;
  }
}

}  // namespace
}  // namespace korvane
