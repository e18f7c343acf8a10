#include "cli/run_outcome.h"

#include <gtest/gtest.h>

#include "sites/site_table.h"

namespace korvane {
namespace {

using Row = std::vector<Variant>;
const std::vector<std::string> kNames = {"Symbol", "Last", "Bid", "Volume"};

TEST(RunOutcome, NamesEachSymbolWithoutAQuoteWithItsReason) {
  RunOutcome outcome({"T:ABC", "T:BADSYM", "T:OLDCO", "ABC", "T:NOROW", "T:NOLAST", "T:ABC"},
                     vlYahoo);
  EXPECT_TRUE(outcome.Row(kNames, Row{"T:ABC", 1.5, "1.4", 10.0}));
  EXPECT_FALSE(outcome.Row(kNames, Row{"T:BADSYM", Variant(), "Unknown Symbol", Variant()}));
  EXPECT_FALSE(outcome.Row(kNames, Row{"T:OLDCO", Variant(), "New: NWC.TO", Variant()}));
  EXPECT_TRUE(outcome.Row(kNames, Row{"T:NOLAST", Variant::Null(), "1.4", 10.0}));
  EXPECT_TRUE(outcome.Row(kNames, Row{"MPCGX", 9.0, Variant(), Variant()}));  // not asked for
  EXPECT_EQ(outcome.Missing(), (std::vector<std::string>{
                                   "T:BADSYM: unknown symbol",
                                   "T:OLDCO: changed to T:NWC",
                                   "ABC: declined by the site's symbol rules",
                                   "T:NOROW: no quote returned",
                                   "T:NOLAST: no last price",
                               }));
  EXPECT_EQ(outcome.ExitStatus(), 3);
}

TEST(RunOutcome, MatchesRowsByTheSiteFormOfTheirSymbol) {
  // The site writes an index back in another host spelling than the user's.
  RunOutcome outcome({"T:ABC.PR.A"}, vlYahoo);
  outcome.Row(kNames, Row{"T:ABC.PR.A", 1.0, Variant(), Variant()});
  EXPECT_EQ(outcome.ExitStatus(), 0);
}

TEST(RunOutcome, TheExitStatusTellsHowManyGotAQuote) {
  const struct {
    std::vector<std::string> quoted;
    int status;
  } cases[] = {{{"T:ABC", "T:DEF"}, 0}, {{"T:ABC"}, 3}, {{}, 1}};
  for (const auto& c : cases) {
    RunOutcome outcome({"T:ABC", "T:DEF"}, vlCanoe);
    for (const std::string& symbol : c.quoted)
      outcome.Row(kNames, Row{symbol, 2.0, Variant(), Variant()});
    EXPECT_EQ(outcome.ExitStatus(), c.status);
  }
}

TEST(RunOutcome, TellsAFailedRequestOncePerBatchAndDistrustsItsTables) {
  RunOutcome outcome({"T:ABC"}, vlStockwatch);
  EXPECT_FALSE(outcome.Status("Downloading quotes: T:ABC"));
  EXPECT_TRUE(outcome.TableIsFresh());
  EXPECT_EQ(outcome.Status("11: Error:404 - Not Found"), "request failed: Error:404 - Not Found");
  EXPECT_FALSE(outcome.TableIsFresh());
  EXPECT_FALSE(outcome.Status("11: Error:404 - Not Found"));  // a retry of the same batch
  EXPECT_FALSE(outcome.Status("12: Retrieving complete"));
  EXPECT_TRUE(outcome.TableIsFresh());
  outcome.Status("Idle");
  outcome.Status("Downloading quotes: T:DEF");
  EXPECT_EQ(outcome.Status("11: Error:7 - Couldn't connect to server"),
            "request failed: Error:7 - Couldn't connect to server");
}

// Canoe asks for one symbol a request: the first answered, the second found
// no one, the third was never asked (the run was cancelled).
TEST(RunOutcome, ASiteFoundDeadGivesWhatItDidNotAnswerItsReason) {
  RunOutcome outcome({"T:ABC", "T:BADSYM", "Q:ABCD", "Z:AB", "ABC"}, vlCanoe, 2);
  outcome.Status("Downloading quotes: ABC-T");
  outcome.Row(kNames, Row{"T:ABC", 2.0, Variant(), Variant()});
  outcome.Status("Downloading quotes: BADSYM-T");
  EXPECT_FALSE(outcome.SiteDead());
  outcome.Status("Downloading quotes: ABCD-O");
  outcome.Status("11: Error:28 - Operation timed out after 2000 milliseconds");
  EXPECT_TRUE(outcome.SiteDead());
  EXPECT_EQ(outcome.Missing(), (std::vector<std::string>{
                                   "T:BADSYM: no quote returned",
                                   "Q:ABCD: canoe: timed out after 2 s",
                                   "Z:AB: canoe: timed out after 2 s",
                                   "ABC: declined by the site's symbol rules",
                               }));
  // A failure that is no dead site keeps the old reasons.
  RunOutcome hungUp({"T:ABC"}, vlCanoe);
  hungUp.Status("Downloading quotes: ABC-T");
  hungUp.Status("11: Error:52 - Empty reply from server");
  EXPECT_FALSE(hungUp.SiteDead());
  EXPECT_EQ(hungUp.Missing(), std::vector<std::string>{"T:ABC: no quote returned"});
}

TEST(RunOutcome, FindsTheMessageOfABoxFromTheStatusBeforeIt) {
  EXPECT_EQ(MessageForStatus("*** Quote server doesn't return any quotes ***"),
            "Quote server doesn't return any quotes!");
  EXPECT_EQ(MessageForStatus("Proxy Client Configuration Problem."),
            "Proxy Client Configuration Problem");
  EXPECT_EQ(MessageForStatus("No quotes downloaded for symbols: T:A+T:B"),
            "No quotes downloaded for symbols: T:A+T:B");
  EXPECT_FALSE(MessageForStatus("No quotes downloaded."));
  EXPECT_FALSE(MessageForStatus("Idle"));
  EXPECT_EQ(OneLine("No quotes downloaded for symbols:\r\nT:A\r\nPlease select."),
            "No quotes downloaded for symbols: T:A Please select.");
}

}  // namespace
}  // namespace korvane
