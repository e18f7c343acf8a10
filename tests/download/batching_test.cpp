/*
 * Drives the download window from StartDownload through its timer and real requests to a scripted
 * local site, and compares the batches of symbols that arrive there. StartDownload distributes the
 * symbols at once and sets a timer; the fetching happens when the main loop runs, and the log line
 * "all done" marks its end. Batches are kept between downloads, so many tests first load a known
 * list and then check whether the next input replaces, clears or keeps it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <utility>

#include "download/frm_inet.h"
#include "server/shared_state.h"
#include "sites/site_table.h"
#include "support/event_log.h"
#include "support/main_loop.h"
#include "support/raised_kind.h"
#include "support/scoped_env.h"
#include "support/scripted_site.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing_support::EventLog;
using testing_support::RecordingPlatform;
using testing_support::RunMainLoopFor;
using testing_support::RunMainLoopUntil;
using testing_support::ScriptedSite;

constexpr char kPrefix[] = "http://quotes.test/q?s=";

// The site number is also the index into the sizes: 10 symbols per batch for Stockwatch, 200 for
// Yahoo and 1 for Canoe. Other numbers, kNoWebSite among them, must not be passed.
void ChooseSite(std::int32_t site) {
  static constexpr int kBatchSizes[] = {10, 200, 1};
  WriteSiteProfile(site, kBatchSizes[site], kPrefix);
}

// A two-dimensional array of variants holding the symbols as element (0, i).
Variant SymbolArray(const std::vector<Variant>& symbols) {
  // Each pair begins with the lowest index of its dimension, so both dimensions start at 0 here.
  SafeArray array(kVtVariant, {{0, 1}, {0, static_cast<std::int32_t>(symbols.size())}});
  for (std::size_t i = 0; i < symbols.size(); ++i)
    array.At(0, static_cast<int>(i)) = symbols[i];
  return Variant(std::move(array));
}

// The window on the real main loop, fetching from a local site through the
// proxy: what each batch asks for is what reaches the site.
class BatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    // Requests reach the local site because it acts as the proxy. A no_proxy value left over from
    // the caller's environment could exempt the host, so it is removed.
    env.Set("http_proxy", site.ProxyUrl());
    env.Unset("no_proxy");
    // Every request is answered with a page, so each batch is fetched once.
    site.SetFallback(testing_support::Page("<head></head>"));
  }

  // Waits for the run that the window was set for and returns the batches
  // it asked the site for.
  std::vector<std::string> Run() {
    // Both counts are taken after StartDownload but before the main loop runs, when the timer
    // cannot have fired yet. Taken any later, they could include the run being waited for.
    const std::size_t before = site.Requests().size();
    const std::size_t runsBefore = Runs();
    EXPECT_TRUE(RunMainLoopUntil([&] { return Runs() > runsBefore; }));
    std::vector<std::string> batches = site.Batches();
    // The site keeps everything it was ever asked. Each request carries one batch, so dropping as
    // many batches as there were requests before leaves those of this run.
    batches.erase(batches.begin(), batches.begin() + static_cast<std::ptrdiff_t>(before));
    return batches;
  }

  // Counts finished runs in the log. Clearing the log resets the count, so a test clears it
  // between runs and not during one.
  std::size_t Runs() const { return std::count(log.lines.begin(), log.lines.end(), "all done"); }

  // If StartDownload raises an error the wait is never reached; tests that expect an error call
  // StartDownload directly.
  std::vector<std::string> Batches(const Variant& symbols) {
    window->StartDownload(symbols);
    return Run();
  }

  // Lets the main loop run for a while: long enough for a timer that was
  // set to start a run.
  void Settle() { RunMainLoopFor(std::chrono::milliseconds(200)); }

  ScriptedSite site;
  testing_support::ScopedEnv env;
  RecordingPlatform platform;
  EventLog log;
  // Declared last because it is given the platform and the log: members are destroyed in reverse
  // order, so the fixture lets go of the window before those two.
  std::shared_ptr<frmInet> window = std::make_shared<frmInet>(platform, &log);
};

struct ListCase {
  std::int32_t site;
  std::string symbols;
  std::vector<std::string> batches;
};

TEST_F(BatchingTest, TranslatesAndGroupsSymbolLists) {
  // Symbols that a site declines disappear without leaving a gap: Yahoo drops *ABC and the
  // unprefixed ABCD, Canoe drops T:ABC.UN, while Stockwatch drops ABCD but takes *XYZ. Empty items
  // from doubled or trailing plus signs vanish as well. The window is reused, so each list must
  // also replace the one before it.
  const std::vector<ListCase> cases = {
      {vlYahoo, "T:ABC+Q:ABCD", {"ABC.TO+ABCD"}},
      {vlYahoo, "T:ABC+T:DEF", {"ABC.TO+DEF.TO"}},
      {vlYahoo, "  T:ABC+T:DEF+  ", {"ABC.TO+DEF.TO"}},
      {vlYahoo, "T:ABC++T:DEF", {"ABC.TO+DEF.TO"}},
      {vlYahoo, "*ABC+ABCD+T:ABC", {"ABC.TO"}},
      {vlCanoe, "T:ABC+Q:ABCD+T:ABC.UN+Z:AB", {"ABC-T", "ABCD-O", "AB-N"}},
      {vlStockwatch, "T:ABC+ABCD+*XYZ", {"T:ABC+*XYZ"}},
      // Blanks inside the list belong to the symbols next to them.
      {vlStockwatch, "T:ABC + T:DEF", {"T:ABC%20+%20T:DEF"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.symbols);
    ChooseSite(c.site);
    EXPECT_THAT(Batches(Variant(c.symbols)), ElementsAreArray(c.batches));
  }
}

// Each symbol is followed by a plus sign, the last one too, so that lists can be joined by simply
// adding texts.
std::string NumberedSymbols(int count, const std::string& prefix = "T:S") {
  std::string list;
  for (int i = 1; i <= count; ++i)
    list += prefix + std::to_string(i) + "+";
  return list;
}

TEST_F(BatchingTest, FillsEveryBatchUpToTheSiteBatchSize) {
  ChooseSite(vlStockwatch);
  const std::vector<std::string> batches = Batches(Variant(NumberedSymbols(25)));
  // 25 symbols in batches of 10 give 10, 10 and 5.
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], "T:S1+T:S2+T:S3+T:S4+T:S5+T:S6+T:S7+T:S8+T:S9+T:S10");
  EXPECT_EQ(batches[2], "T:S21+T:S22+T:S23+T:S24+T:S25");
}

TEST_F(BatchingTest, ADeclinedSymbolShiftsTheFollowingOnesForward) {
  ChooseSite(vlStockwatch);
  const std::vector<std::string> batches =
      Batches(Variant(NumberedSymbols(5) + "DECLINED+" + NumberedSymbols(6, "T:R")));
  // DECLINED takes no place in a batch: the 5 + 6 = 11 accepted symbols fill one batch of 10 and
  // leave T:R6 for the next.
  EXPECT_THAT(batches, ElementsAre("T:S1+T:S2+T:S3+T:S4+T:S5+T:R1+T:R2+T:R3+T:R4+T:R5", "T:R6"));
}

TEST_F(BatchingTest, ArraysGiveTheSameBatchesAsLists) {
  ChooseSite(vlYahoo);
  EXPECT_THAT(Batches(SymbolArray({"T:ABC", "Q:ABCD", "Z:IBM"})), ElementsAre("ABC.TO+ABCD+IBM"));
  ChooseSite(vlCanoe);
  EXPECT_THAT(Batches(SymbolArray({"T:ABC", "T:DEF", "T:GHI.UN"})), ElementsAre("ABC-T", "DEF-T"));
}

TEST_F(BatchingTest, AnArrayWhoseLastElementIsDeclinedKeepsItsShortBatch) {
  ChooseSite(vlStockwatch);
  std::vector<Variant> symbols;
  for (int i = 1; i <= 12; ++i)
    symbols.emplace_back("T:S" + std::to_string(i));
  // The 12 accepted symbols make batches of 10 and 2. The second one is still open when the loop
  // over the elements ends on a declined symbol, and it must be kept all the same.
  symbols.emplace_back("DECLINED");
  const std::vector<std::string> batches = Batches(SymbolArray(symbols));
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1], "T:S11+T:S12");
}

TEST_F(BatchingTest, AnArrayElementIsReadAsText) {
  ChooseSite(vlCanoe);
  // An Empty element reads as an empty text and is declined like any other unusable symbol,
  // whereas a Null element raises an error, as the last test shows.
  EXPECT_THAT(Batches(SymbolArray({Variant(), "T:ABC"})), ElementsAre("ABC-T"));
}

TEST_F(BatchingTest, SymbolListsLongerThanTheOld16BitLimitWork) {
  ChooseSite(vlYahoo);
  const std::string list = NumberedSymbols(5000);  // over 40,000 characters
  ASSERT_GT(list.size(), 32767u);
  const std::vector<std::string> batches = Batches(Variant(list));
  // 5000 symbols at 200 per batch give exactly 25 batches, with no empty one at the end.
  ASSERT_EQ(batches.size(), 25u);
  EXPECT_EQ(batches.back().substr(batches.back().rfind('+') + 1), "S5000.TO");
}

TEST_F(BatchingTest, ASpacesOnlyTextEmptiesTheListAndSaysSo) {
  ChooseSite(vlYahoo);
  Batches(Variant("T:ABC"));
  log.Clear();
  EXPECT_THAT(Batches(Variant("   ")), IsEmpty());
  // The window was already loaded by the first download, so the line about starting up the server
  // does not appear again.
  EXPECT_THAT(log.lines, ElementsAre("status: Distributing symbols ...",
                                     "status: No symbols distributed.", "all done"));
}

TEST_F(BatchingTest, AnEmptyTextKeepsThePreviousBatches) {
  ChooseSite(vlYahoo);
  Batches(Variant("T:ABC"));
  log.Clear();
  // A text of length zero leaves the list alone, while one made of blanks clears it, as the test
  // above shows.
  EXPECT_THAT(Batches(Variant("")), ElementsAre("ABC.TO"));
  EXPECT_EQ(log.lines.front(), "status: Distributing symbols ...");
  EXPECT_THAT(log.lines, ::testing::Not(::testing::Contains("status: No symbols distributed.")));
}

TEST_F(BatchingTest, AnEmptyTextWithNoPreviousBatchesSaysNothingWasDistributed) {
  ChooseSite(vlYahoo);
  window->StartDownload(Variant(""));
  // Checked without running the main loop, since StartDownload writes this status itself.
  EXPECT_THAT(log.lines, ::testing::Contains("status: No symbols distributed."));
}

TEST_F(BatchingTest, EmptyRepeatsThePreviousDownloadWithoutDistributing) {
  ChooseSite(vlYahoo);
  Batches(Variant("T:ABC+T:DEF"));
  log.Clear();
  EXPECT_THAT(Batches(Variant()), ElementsAre("ABC.TO+DEF.TO"));
  // An Empty variant skips distribution altogether, so the first line is already about
  // downloading. An empty text keeps the same batches but still reports distributing.
  EXPECT_EQ(log.lines.front(), "status: Downloading quotes: ABC.TO+DEF.TO");
}

TEST_F(BatchingTest, UnsupportedInputsDistributeNothingAndKeepThePreviousBatches) {
  // The shape is right and only the element type differs: an array must hold variants to be read.
  SafeArray texts(kVtString, {{0, 1}, {0, 1}});
  texts.At(0, 0) = Variant("T:XYZ");
  const std::vector<std::pair<std::string, Variant>> inputs = {
      {"omitted", Variant::Missing()},    {"Null", Variant::Null()},  {"number", Variant(12.5)},
      {"array of texts", Variant(texts)}, {"boolean", Variant(true)},
  };
  ChooseSite(vlYahoo);
  Batches(Variant("T:ABC"));
  for (const auto& [name, input] : inputs) {
    SCOPED_TRACE(name);
    log.Clear();
    // Each input still starts a download, which repeats the batches of T:ABC.
    EXPECT_THAT(Batches(input), ElementsAre("ABC.TO"));
    EXPECT_EQ(log.lines.front(), "status: Distributing symbols ...");
  }
}

TEST_F(BatchingTest, AnOmittedArgumentWithNoBatchesSaysNothingWasDistributed) {
  ChooseSite(vlYahoo);
  EXPECT_THAT(Batches(Variant::Missing()), IsEmpty());
  EXPECT_THAT(log.lines,
              ElementsAre("status: Distributing symbols ...", "status: No symbols distributed.",
                          "status: Starting up server ...", "all done"));
}

TEST_F(BatchingTest, AListBeforeAnySiteIsChosenFailsWithDivisionByZero) {
  // A text fails here even when it holds only blanks. An array in the same state, as the next test
  // shows, distributes nothing and runs to the end.
  gWebSite = kNoWebSite;
  for (const std::string text : {"T:ABC", "   "}) {
    SCOPED_TRACE(text);
    log.Clear();
    EXPECT_EQ(KindRaisedBy([&] { window->StartDownload(Variant(text)); }),
              ErrorKind::kDivisionByZero);
    // Waiting for "all done" would not work, as no run is expected; a fixed time gives a timer the
    // chance to fire if one was set.
    Settle();
    // The timer was never set: the window did not even load.
    EXPECT_THAT(log.lines, ElementsAre("status: Distributing symbols ..."));
  }
}

TEST_F(BatchingTest, AnArrayBeforeAnySiteIsChosenRunsAsAnEmptyDownload) {
  gWebSite = kNoWebSite;
  EXPECT_THAT(Batches(SymbolArray({"T:ABC"})), IsEmpty());
  EXPECT_THAT(log.lines,
              ElementsAre("status: Distributing symbols ...", "status: No symbols distributed.",
                          "status: Starting up server ...", "all done"));
}

TEST_F(BatchingTest, WrongArrayShapesFailWithSubscriptOutOfRange) {
  ChooseSite(vlYahoo);
  Batches(Variant("T:ABC"));
  SafeArray oneDimension(kVtVariant, {{0, 2}});
  SafeArray noZeroInSecond(kVtVariant, {{0, 1}, {1, 2}});
  SafeArray noZeroInFirst(kVtVariant, {{1, 1}, {0, 2}});
  SafeArray threeDimensions(kVtVariant, {{0, 1}, {0, 1}, {0, 1}});
  // The first three arrays lack a second dimension or an index 0 in one of the two. The last has
  // index 0 throughout and fails for its number of dimensions alone.
  for (const SafeArray& array : {oneDimension, noZeroInSecond, noZeroInFirst, threeDimensions}) {
    EXPECT_EQ(KindRaisedBy([&] { window->StartDownload(Variant(array)); }),
              ErrorKind::kSubscriptOutOfRange);
    // The list is gone: a repeat fetches nothing.
    EXPECT_THAT(Batches(Variant()), IsEmpty());
  }
}

TEST_F(BatchingTest, ANullElementFailsAndKeepsTheBatchesBeforeIt) {
  // Canoe takes one symbol per batch, so T:ABC and T:DEF are complete batches by the time the Null
  // is read. T:GHI after it is never reached.
  ChooseSite(vlCanoe);
  EXPECT_EQ(KindRaisedBy([&] {
              window->StartDownload(SymbolArray({"T:ABC", "T:DEF", Variant::Null(), "T:GHI"}));
            }),
            ErrorKind::kInvalidUseOfNull);
  Settle();
  // The error came before the timer was set, so nothing was fetched. The two finished batches are
  // still stored, and the repeat below asks for them.
  EXPECT_THAT(site.Requests(), IsEmpty());
  EXPECT_THAT(Batches(Variant()), ElementsAre("ABC-T", "DEF-T"));
}

}  // namespace
}  // namespace korvane
