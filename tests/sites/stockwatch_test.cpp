/*
 * Feeds whole HTML replies to QStockwatch and checks the table it leaves in gQuotes. A reply is
 * built by Page() or TradeTimePage(), or read from a fixture, and goes through Process(); headings
 * become field names in row 0, quote lines become the rows from 1 on, and a company row can fill
 * the fields behind the headings. ExpectNames and ExpectRow then compare the cells. RecordingPages
 * stands in for the desktop and logs its calls, which tells a page shown to the user from one that
 * merely yields no quotes.
 */
#include "sites/stockwatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sites/site_table.h"
#include "sites/stockwatch_fields.h"
#include "support/describe.h"
#include "support/files.h"
#include "support/quote_table.h"
#include "support/temp_dir.h"
#include "support/warning_recorder.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

using testing_support::Describe;

namespace fs = std::filesystem;

// Records what the processor asks of the desktop; the file is really written.
class RecordingPages : public PageServices {
 public:
  explicit RecordingPages(std::string directory) : directory_(std::move(directory)) {}

  std::string ProgramDirectory() override { return directory_; }

  void WriteTextFile(const std::string& path, std::string_view content) override {
    // Logged before the file is opened, so a write that fails still appears in the list.
    calls.push_back("write " + path);
    // Binary mode keeps line ends as they are, so a test can compare the saved file byte for byte.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) file.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Streams do not throw by default. This one check catches both a file that could not be opened
    // and a write that failed, and turns them into an error for the processor to handle.
    if (!file) Raise(ErrorKind::kInvalidArgument, "Path not found");
  }

  void ShowInfoWindow() override { calls.push_back("show"); }
  void NavigateInfoWindow(const std::string& path) override { calls.push_back("navigate " + path); }

  std::vector<std::string> calls;

 private:
  std::string directory_;
};

std::string Fixture(const std::string& name) {
  return testing_support::Fixture("stockwatch/" + name);
}

using testing_support::Dbl;
using testing_support::Empty;
using testing_support::Null;
using testing_support::Sgl;
using testing_support::Text;

// A full heading row: every column the site has, trade-time layout.
constexpr char kFullHeadings[] =
    "<tr><th>Sym-X</th><th align=center>Bid - Ask</th><th>Last</th><th>Chg</th><th>%</th>"
    "<th>Vol</th><th>$Vol</th><th>#tr</th><th>Open-Hi-Lo</th><th>Year Hi-Lo</th>"
    "<th>last trade</th><th>News</th></tr>";

// Has no "last trade" column, so pages with this row are read in the basic layout, where blanks
// split values as well as cell tags do.
constexpr char kSmallHeadings[] =
    "<tr><th>Sym-X</th><th align=center>Bid - Ask</th><th>Last</th></tr>";

// The twelve headings of kFullHeadings give 18 fields: "Bid - Ask" becomes four (2 to 5),
// "Open-Hi-Lo" three (12 to 14) and "Year Hi-Lo" two (15 and 16). The six company fields follow as
// 19 to 24.
const std::vector<std::string> kFullNames{
    "Symbol", "BidSize",       "Bid",     "Ask",          "AskSize",      "Last",
    "Change", "ChangePercent", "Volume",  "DollarVolume", "NumberTrades", "Open",
    "DayHi",  "DayLo",         "YearHi",  "YearLo",       "LastTraded",   "News",
    "Name",   "EarnPerSh",     "PERatio", "DivYield",     "DivPerSh",     "ExDivDate"};

// Three headings give fields 1 to 6, so the company fields start at 7 and the table has 12 fields.
const std::vector<std::string> kSmallNames{"Symbol",  "BidSize",  "Bid",      "Ask",
                                           "AskSize", "Last",     "Name",     "EarnPerSh",
                                           "PERatio", "DivYield", "DivPerSh", "ExDivDate"};

// The text in `after` lands behind the closed quote table, which is where a single-quote page has
// its company table.
std::string Page(std::string_view headingRow, std::string_view rows, std::string_view after = "") {
  std::string page = "<html><body><table border=1>\n";
  page.append(headingRow).append("\n").append(rows).append("</table>\n").append(after);
  return page.append("</body></html>\n");
}

// In the trade-time layout a row's text goes through almost unchanged, so a
// single row opened with attributes carries a line of values as it stands.
std::string TradeTimePage(std::string_view line) {
  // The attribute is needed: in this layout a page whose rows open with a plain "<tr>" yields no
  // table, as the case TradeTimeRowsWithoutAttributes shows.
  return Page(kFullHeadings, std::string("<tr class=q>").append(line));
}

class QStockwatchTest : public ::testing::Test {
 protected:
  // The reset must come first. Creating the processor writes the site's profile into the shared
  // globals, and a later reset would wipe it out.
  void SetUp() override {
    ResetSharedState();
    pages_ = std::make_unique<RecordingPages>(directory_.string());
    processor_ = std::make_unique<QStockwatch>(*pages_);
  }

  // What the download loop does with every reply it hands on.
  void Process(std::string reply) {
    testing_support::ProcessOneReply(*processor_, std::move(reply));
  }

  // The table is indexed by field, then row. Fields count from 1; row 0 holds the names and the
  // quotes start at row 1, so the upper bound of the second dimension is the number of quotes.
  static const SafeArray& Table() { return gQuotes.AsArray(); }
  static std::int32_t FieldCount() { return Table().UpperBound(1); }
  static std::int32_t RowCount() { return Table().UpperBound(2); }

  // A failed ASSERT leaves this helper but not the test that called it, so the test goes on to its
  // next check. The array check stands first because the lines below read bounds and cells.
  static void ExpectNames(const std::vector<std::string>& names) {
    ASSERT_TRUE(gQuotes.IsArray()) << Describe(gQuotes);
    ASSERT_EQ(Table().LowerBound(1), 1);
    ASSERT_EQ(Table().LowerBound(2), 0);
    ASSERT_EQ(FieldCount(), static_cast<std::int32_t>(names.size()));
    for (std::int32_t field = 1; field <= FieldCount(); ++field) {
      EXPECT_EQ(Describe(Table().At(field, 0)), Describe(Text(names[field - 1])))
          << "name of field " << field;
    }
  }

  // Checks fields 1 to cells.size() of `row`; the rest of the row must be Empty.
  static void ExpectRow(std::int32_t row, const std::vector<Variant>& cells) {
    // Null and Empty differ in these lists: Null stands where a value was read and counts as none,
    // Empty where nothing was stored.
    EXPECT_THAT(testing_support::QuoteRow(row), testing_support::RowIs(cells)) << "row " << row;
  }

  // `from` is a field number counted from 1. Emptied(kSmallNames, 7) blanks entries 6 to 11 of the
  // vector, the six company names, which is what a page with more than one quote leaves: the
  // fields remain, their names do not.
  static std::vector<std::string> Emptied(std::vector<std::string> names, std::int32_t from) {
    for (std::size_t i = static_cast<std::size_t>(from) - 1; i < names.size(); ++i)
      names[i] = "";
    return names;
  }

  fs::path InfoFile() const { return directory_ / "QServerInfo.htm"; }

  // Must stay above directory_: members are initialised in the order of their declaration, and
  // directory_ reads temp_.Path().
  testing_support::TempDir temp_;
  fs::path directory_{temp_.Path()};
  // The processor is given *pages_ and calls it while it works, so pages_ has to outlive it.
  // Members are destroyed in reverse order, so with this order the processor goes first.
  std::unique_ptr<RecordingPages> pages_;
  std::unique_ptr<QStockwatch> processor_;
};

TEST_F(QStockwatchTest, CreationWritesTheStockwatchProfileOnly) {
  EXPECT_EQ(gWebSite, vlStockwatch);
  EXPECT_EQ(gBatchSize, 10);
  EXPECT_EQ(gQuoteUrl, "http://www.stockwatch.com/sw/quote.dbm?symbol=");
  EXPECT_TRUE(std::string_view(gQuoteUrl).starts_with("http://"));
  EXPECT_TRUE(std::string_view(gQuoteUrl).ends_with("/sw/quote.dbm?symbol="));
  // Empty means that no reply has been processed yet. A reply without quotes turns the table Null,
  // so the two states can be told apart.
  EXPECT_TRUE(gQuotes.IsEmpty());
  EXPECT_TRUE(pages_->calls.empty());
}

TEST_F(QStockwatchTest, AnEmptyReplyLeavesTheTableNullAndShowsNothing) {
  Process("");
  EXPECT_TRUE(gQuotes.IsNull());
  // An empty reply leaves the user undisturbed, unlike a page that has text but no symbol heading,
  // which is saved and shown.
  EXPECT_TRUE(pages_->calls.empty());
}

TEST_F(QStockwatchTest, APageWithoutQuotesIsSavedInQuotesAndShown) {
  const std::string page = Fixture("server_notice.htm");
  Process(page);
  EXPECT_TRUE(gQuotes.IsNull());
  const std::string path = InfoFile().string();
  // The order counts: the file has to be written before the window is sent to it.
  EXPECT_EQ(pages_->calls, (std::vector<std::string>{"write " + path, "show", "navigate " + path}));
  // The saved file is the page between double quotes with a carriage return and line feed behind
  // it, not the bare page.
  EXPECT_EQ(testing_support::ReadFile(InfoFile().string()), "\"" + page + "\"\r\n");
}

TEST_F(QStockwatchTest, APageWithoutQuotesIsShownEvenWhenItCannotBeSaved) {
  // The directory does not exist, so WriteTextFile raises an error. The processor has to be
  // created anew as well, since the old one was given the pages object that this line destroys.
  pages_ = std::make_unique<RecordingPages>((directory_ / "missing").string());
  processor_ = std::make_unique<QStockwatch>(*pages_);
  Process(Fixture("server_notice.htm"));
  EXPECT_TRUE(gQuotes.IsNull());
  const std::string path = (directory_ / "missing" / "QServerInfo.htm").string();
  // The same three calls as after a successful write: the error from the write stops neither the
  // showing nor the navigation.
  EXPECT_EQ(pages_->calls, (std::vector<std::string>{"write " + path, "show", "navigate " + path}));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(QStockwatchTest, ASymbolHeadingInOtherCaseIsNoQuotePage) {
  Process(Page("<tr><th>SYM-X</th><th>Last</th></tr>", "<tr><td>ABC - T</td><td>1</td></tr>"));
  EXPECT_TRUE(gQuotes.IsNull());
  // The three calls are write, show and navigate. "SYM-X" does not match the heading "Sym-X", so
  // the page is treated like a server notice although it holds a table.
  EXPECT_EQ(pages_->calls.size(), 3u);
}

TEST_F(QStockwatchTest, HeadingsBecomeFieldsFollowedByTheCompanyFields) {
  Process(
      Page(kSmallHeadings, "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n"));
  ExpectNames(kSmallNames);
  EXPECT_EQ(RowCount(), 1);
  EXPECT_TRUE(pages_->calls.empty());
}

TEST_F(QStockwatchTest, LineBreaksInTheHeadingRowAreIgnored) {
  Process(
      Page("<tr>\n<th>Sym-X</th>\n<th>Last</th>\n</tr>", "<tr><td>ABC</td><td>1.22</td></tr>\n"));
  ExpectNames(
      {"Symbol", "Last", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh", "ExDivDate"});
  ExpectRow(1, {Text("ABC"), Sgl(1.22f)});
}

TEST_F(QStockwatchTest, ABlankBetweenTwoOpenedCellsIsOneEmptyValue) {
  // The second cell comes out as nothing between two separators, so the line starts "ABC -
  // T;;0.02;" and its second value is empty. The change therefore stays in the third field instead
  // of moving up into Last.
  Process(Page("<tr><th>Sym-X</th><th>Last</th><th>Chg</th></tr>",
               "<tr><td>ABC - T<td> <td>0.02</td></tr>\n"));
  ExpectRow(1, {Text("T:ABC"), Null(), Sgl(0.02f)});
}

TEST_F(QStockwatchTest, BasicLayoutSplitsCellsAtBlanksAndKeepsSymbolsAndNoOrders) {
  // The blank inside "no orders" is split like the others, then a replacement joins the words
  // again and puts a separator in front. The second row so reads "XYZ - V;;no orders;;;0.50;", six
  // values for the six heading fields.
  Process(Page(kSmallHeadings,
               "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n"
               "<tr><td>XYZ - V</td><td>no orders</td><td> <td>0.50</td></tr>\n"));
  ExpectNames(Emptied(kSmallNames, 7));
  ASSERT_EQ(RowCount(), 2);
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f)});
  // The empty cell before "no orders" is the bid size; the one after, the ask.
  ExpectRow(2, {Text("V:XYZ"), Null(), Text("no orders"), Text(""), Null(), Sgl(0.5f)});
}

TEST_F(QStockwatchTest, TradeTimeLayoutSplitsCellsAtEntitiesOnly) {
  // The entities part the bid cell into four values, 5, 1.20, 1.25 and 3, with a doubled "&nbsp;"
  // counting as one separator. The blanks in "ABC - T" split nothing here.
  Process(Page("<tr><th>Sym-X</th><th>Bid - Ask</th><th>Last</th><th>last trade</th></tr>",
               "<tr bgcolor=white><td>ABC - T</td><td>5&nbsp;&nbsp;1.20&middot;1.25&nbsp;&nbsp;3"
               "</td><td>1.22</td></tr><tr bgcolor=white><td>XYZ - V</td><td>HALTED</td>"
               "<td>&nbsp;</td></tr>"));
  ExpectNames(
      {"Symbol", "BidSize", "Bid", "Ask", "AskSize", "Last", "LastTraded", "", "", "", "", "", ""});
  ASSERT_EQ(RowCount(), 2);
  ExpectRow(1, {Text("T:ABC"), Dbl(5), Text("1.20"), Text("1.25"), Dbl(3), Sgl(1.22f)});
  // HALTED goes to the bid and the next value to Last, where a blank cell is Null. No value is
  // left for LastTraded, which stays Empty.
  ExpectRow(2, {Text("V:XYZ"), Empty(), Text("HALTED"), Empty(), Empty(), Null()});
}

TEST_F(QStockwatchTest, ALastTradeHeadingAloneSelectsTheTradeTimeLayout) {
  // Read in the basic layout, the blanks would split the time into three.
  Process(Page("<tr><th>Sym-X</th><th>last trade</th></tr>",
               "<tr bgcolor=white><td>ABC - T</td><td>Jan 5 10:15</td></tr>"));
  ExpectNames({"Symbol", "LastTraded", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh",
               "ExDivDate"});
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("T:ABC"), Text("Jan 5 10:15")});
}

TEST_F(QStockwatchTest, TradeTimeRowsOnSeparateLinesStopAfterTheFirst) {
  // A line feed parts the two rows here. Where rows follow one another directly, as in
  // TradeTimeLayoutSplitsCellsAtEntitiesOnly, both are read.
  Process(Page("<tr><th>Sym-X</th><th>Last</th><th>last trade</th></tr>",
               "<tr bgcolor=white><td>ABC</td><td>1.22</td><td>10:15</td></tr>\n"
               "<tr bgcolor=white><td>XYZ</td><td>0.50</td><td>10:16</td></tr>"));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("ABC"), Sgl(1.22f), Text("10:15")});
}

// The title becomes part of the test's name, so it must be unique within the suite and use just
// letters, digits and underscores. The same holds for the other case structs below.
struct HeadingCase {
  const char* title;
  const char* headingRow;
  std::vector<std::string> names;
};

class UnrecognisedHeadingTest : public QStockwatchTest,
                                public ::testing::WithParamInterface<HeadingCase> {};

// A heading that is not recognised adds no field, so its value 1.22 falls on the company field
// behind the symbol, which a quote line does not fill. In CapitalTag both "Chg" and "Last" are
// lost, because their joined text matches neither heading.
TEST_P(UnrecognisedHeadingTest, AddsNoField) {
  Process(Page(GetParam().headingRow, "<tr><td>ABC - T</td><td>1.22</td></tr>\n"));
  ExpectNames(GetParam().names);
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("T:ABC")});
}

INSTANTIATE_TEST_SUITE_P(
    Headings, UnrecognisedHeadingTest,
    ::testing::Values(HeadingCase{"BidAskWithoutBlanks",
                                  "<tr><th>Sym-X</th><th>Bid-Ask</th></tr>",
                                  {"Symbol", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh",
                                   "ExDivDate"}},
                      HeadingCase{"LastWithEntity",
                                  "<tr><th>Sym-X</th><th>Last&nbsp;</th></tr>",
                                  {"Symbol", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh",
                                   "ExDivDate"}},
                      // The capital tag gets no tab, so its text joins the heading before it.
                      HeadingCase{"CapitalTag",
                                  "<tr><th>Sym-X</th><th>Chg</th><TH>Last</th></tr>",
                                  {"Symbol", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh",
                                   "ExDivDate"}}),
    [](const ::testing::TestParamInfo<HeadingCase>& info) { return info.param.title; });

TEST_F(QStockwatchTest, TextBeforeTheFirstHeadingCellIsAHeadingToo) {
  // The symbol need not come first. Values are matched to fields by position and converted by the
  // field's name, so the change is read from field 1 and the symbol from field 2.
  Process(Page("<tr>Chg<th>Sym-X</th></tr>", "<tr><td>0.05</td><td>ABC - T</td></tr>\n"));
  ExpectNames(
      {"Change", "Symbol", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh", "ExDivDate"});
  ExpectRow(1, {Sgl(0.05f), Text("T:ABC")});
}

TEST_F(QStockwatchTest, AHeadingTwiceAddsItsFieldsTwice) {
  Process(Page("<tr><th>Sym-X</th><th>Chg</th><th>Chg</th></tr>",
               "<tr><td>ABC</td><td>0.01</td><td>0.02</td></tr>\n"));
  ExpectNames({"Symbol", "Change", "Change", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh",
               "ExDivDate"});
  // The two fields share a name but not a value: each takes the one at its own position in the
  // line.
  ExpectRow(1, {Text("ABC"), Sgl(0.01f), Sgl(0.02f)});
}

struct NoTableCase {
  const char* title;
  std::string reply;
};

class NoTableTest : public QStockwatchTest, public ::testing::WithParamInterface<NoTableCase> {};

// These replies contain the symbol heading, so they pass for quote pages and no window is shown,
// though no table can be made of them. In FirstRowIsAnotherTable the quote table stands behind
// another one, whose row has no known heading.
TEST_P(NoTableTest, LeavesTheTableNull) {
  Process(GetParam().reply);
  EXPECT_TRUE(gQuotes.IsNull()) << Describe(gQuotes);
  EXPECT_TRUE(pages_->calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Pages, NoTableTest,
    ::testing::Values(
        NoTableCase{"NoRow", "<p>Sym-X</p><b>>Sym-X<</b>"},
        NoTableCase{"HeadingRowNotClosed", "<table><tr><th>Sym-X</th><th>Last</th></table>"},
        NoTableCase{"NoRecognisedHeading",
                    Page("<tr><th>Sym-X</th><TH>Last</th></tr>", "<tr><td>ABC</td></tr>\n")},
        NoTableCase{"FirstRowIsAnotherTable",
                    "<table><tr><th>Menu</th><th>Help</th></tr></table>" +
                        Page(kSmallHeadings, "<tr><td>ABC</td><td>1 2 3 4</td><td>5</td></tr>")},
        NoTableCase{"NoQuoteRow", "<table><tr><th>Sym-X</th></tr></table>"},
        NoTableCase{"TableNotClosed",
                    "<table><tr><th>Sym-X</th></tr><tr><td>ABC - T</td></tr></body>"},
        NoTableCase{"TradeTimeRowsWithoutAttributes",
                    Page("<tr><th>Sym-X</th><th>last trade</th></tr>",
                         "<tr><td>ABC - T</td><td>10:15</td></tr>")}),
    [](const ::testing::TestParamInfo<NoTableCase>& info) { return info.param.title; });

TEST_F(QStockwatchTest, ASingleQuoteReadsItsCompanyRow) {
  Process(Fixture("single_quote_basic.htm"));
  ExpectNames({"Symbol",    "BidSize",       "Bid",      "Ask",          "AskSize",      "Last",
               "Change",    "ChangePercent", "Volume",   "DollarVolume", "NumberTrades", "Open",
               "DayHi",     "DayLo",         "YearHi",   "YearLo",       "News",         "Name",
               "EarnPerSh", "PERatio",       "DivYield", "DivPerSh",     "ExDivDate"});
  // With no "last trade" column the headings give 17 fields, and the company fields are 18 to 23.
  // They keep their names because the page has a single quote.
  ASSERT_EQ(RowCount(), 1);
  // The type follows the field: bid, ask and the per-share figures stay text as written, last,
  // change and the day and year prices are Sgl, and sizes, volumes, counts, percentages and the
  // P/E ratio are Dbl.
  ExpectRow(1,
            {Text("T:ABC"), Dbl(500),   Text("1.20"), Text("1.25"), Dbl(300),     Sgl(1.22f),
             Sgl(0.02f),    Dbl(1.7),   Dbl(800),     Dbl(976),     Dbl(12),      Sgl(1.2f),
             Sgl(1.25f),    Sgl(1.19f), Sgl(2.5f),    Sgl(0.8f),    Text("N"),    Text("Abc Corp"),
             Text("0.12"),  Dbl(14.2),  Null(),       Text("0.02"), Text("Jan 5")});
}

TEST_F(QStockwatchTest, SeveralQuotesLoseTheirCompanyNames) {
  Process(Fixture("several_quotes_trade_time.htm"));
  ExpectNames(Emptied(kFullNames, 19));
  ASSERT_EQ(RowCount(), 3);
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f),
                Sgl(0.02f), Dbl(1.7), Dbl(800), Dbl(976), Dbl(12), Sgl(1.2f), Sgl(1.25f),
                Sgl(1.19f), Sgl(2.5f), Sgl(0.8f), Text("10:15"), Null()});
  // A halted quote: the state stands in the bid, zeros are no value except
  // for the change, and the open that never came leaves open, high and low.
  ExpectRow(2, {Text("V:XYZ"), Empty(), Text("HALTED"), Empty(), Empty(), Sgl(0.5f), Sgl(0.0f),
                Null(), Null(), Null(), Null(), Null(), Null(), Null()});
  ExpectRow(3, {Text("T:DEF"), Empty(), Text("no orders"), Empty(), Empty(), Sgl(0.05f),
                Sgl(-0.01f), Dbl(-16.7), Dbl(1), Dbl(75), Dbl(3), Sgl(0.06f), Sgl(0.06f),
                Sgl(0.05f), Sgl(0.1f), Sgl(0.04f), Text("9:31"), Text("N")});
}

// 530 "Bid - Ask" headings and 3,000 empty lines in 10 KB would make a table
// of 2,127 fields by 3,001 rows; the reply's bound refuses it before any of
// it is made, and the page yields no quotes.
TEST_F(QStockwatchTest, APageWhoseTableOutgrowsTheReplysBoundYieldsNoQuotes) {
  // Has to exist before the page is processed in order to catch the warning.
  testing_support::WarningRecorder warnings;
  const std::string page = Fixture("many_bid_ask_headings.htm");
  // Guards the fixture: the page must stay small, since the point is a short reply that asks for a
  // huge table.
  ASSERT_LT(page.size(), 10240u);
  Process(page);
  EXPECT_TRUE(gQuotes.IsNull()) << Describe(gQuotes);
  ASSERT_EQ(warnings.messages().size(), 1u);
  // The number comes from 530 headings of four fields each, 2,120, plus the symbol and the six
  // company fields. With 3,001 rows that would be more than six million cells.
  EXPECT_NE(warnings.messages()[0].find("2127 fields"), std::string::npos)
      << warnings.messages()[0];
  EXPECT_TRUE(pages_->calls.empty());
}

TEST_F(QStockwatchTest, EveryQuoteLineBeyondTheBatchSizeIsFilled) {
  Process(Fixture("twelve_quotes_basic.htm"));
  ExpectNames(Emptied(kSmallNames, 7));
  ASSERT_EQ(RowCount(), 12);
  const std::vector<std::string> symbols{"T:AAA", "T:BBB", "V:CCC", "T:DDD", "V:EEE", "T:FFF",
                                         "V:GGG", "T:HHH", "V:III", "T:JJJ", "V:KKK", "T:LLL"};
  for (std::int32_t row = 1; row <= 12; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::string n = std::to_string(row);
    // Repeats the fixture's pattern: row 3 has the last price 3.03, row 12 has 12.12.
    const std::string last = n + "." + (row < 10 ? "0" + n : n);
    ExpectRow(row, {Text(symbols[row - 1]), Dbl(100), Text(n + ".01"), Text(n + ".02"), Dbl(200),
                    Sgl(static_cast<float>(std::stod(last)))});
  }
}

TEST_F(QStockwatchTest, TradingStatesTakeTheBidAndPassOverBidAndAsk) {
  for (const char* state : {"HALTED", "no orders", "n/a"}) {
    SCOPED_TRACE(state);
    // Four values reach fields 1, 3, 6 and 7: the state stands second in the line but is stored in
    // the third field, and the next value goes to Last. The trade-time layout lets "no orders"
    // through without splitting it.
    Process(TradeTimePage(std::string("ABC - T;") + state + ";1.22;0.05;"));
    ASSERT_EQ(RowCount(), 1);
    ExpectRow(1, {Text("T:ABC"), Empty(), Text(state), Empty(), Empty(), Sgl(1.22f), Sgl(0.05f)});
  }
}

TEST_F(QStockwatchTest, AnEmptyOpenNullsOpenHighAndLowAndPassesOverThem) {
  // The twelfth value is the empty open. It sets fields 12 to 14 to Null at one stroke, so the
  // next value, 2.50, goes to the year's high in field 15 and not to the day's high in 13.
  Process(TradeTimePage("ABC - T;;;;;1.22;0;0;0;0;0;;2.50;0.80;10:15;;"));
  ExpectRow(
      1, {Text("T:ABC"), Null(), Text(""), Text(""), Null(), Sgl(1.22f), Sgl(0.0f), Null(), Null(),
          Null(), Null(), Null(), Null(), Null(), Sgl(2.5f), Sgl(0.8f), Text("10:15"), Null()});
}

TEST_F(QStockwatchTest, AFullLineFillsEveryFieldByItsName) {
  Process(TradeTimePage(
      "ABC - T;500;1.20;1.25;300;1.22;+0.02;1.7%;800;976;12;1.20;1.25;1.19;2.50;0.80;10:15;;"));
  ExpectNames(kFullNames);
  ASSERT_EQ(RowCount(), 1);
  // The last, empty value falls on the name, which no quote line fills.
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f),
                Sgl(0.02f), Dbl(1.7), Dbl(800), Dbl(976), Dbl(12), Sgl(1.2f), Sgl(1.25f),
                Sgl(1.19f), Sgl(2.5f), Sgl(0.8f), Text("10:15"), Null()});
}

TEST_F(QStockwatchTest, AHaltedLineLeavesTheRestOfItsRowEmpty) {
  // Nine values reach as far as field 14: HALTED skips the bid size, the ask and its size, and the
  // last, empty value is the open, which also covers high and low. Fields 15 and up get no value
  // and stay Empty.
  Process(TradeTimePage("XYZ - V;HALTED;0.50;0;0;0;0;;;"));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("V:XYZ"), Empty(), Text("HALTED"), Empty(), Empty(), Sgl(0.5f), Sgl(0.0f),
                Null(), Null(), Null(), Null(), Null(), Null(), Null()});
}

struct ValueCase {
  const char* title;
  std::int32_t field;  // in the full column set
  const char* value;
  Variant cell;
};

class ValueConversionTest : public QStockwatchTest,
                            public ::testing::WithParamInterface<ValueCase> {};

// A full line with one value replaced; the others stay ordinary.
TEST_P(ValueConversionTest, StoresTheValueByTheFieldName) {
  std::vector<std::string> values{"ABC - T", "500",  "1.20", "1.25", "300",   "1.22",
                                  "+0.02",   "1.7%", "800",  "976",  "12",    "1.20",
                                  "1.25",    "1.19", "2.50", "0.80", "10:15", "N"};
  // Field numbers count from 1, the vector from 0.
  values[GetParam().field - 1] = GetParam().value;
  // Each value, the last one included, is followed by a separator, because a value without one
  // behind it is not read.
  std::string line;
  for (const std::string& value : values)
    line.append(value).append(";");
  Process(TradeTimePage(line));
  ASSERT_EQ(RowCount(), 1);
  const Variant& actual = Table().At(GetParam().field, 1);
  EXPECT_TRUE(actual == GetParam().cell)
      << Describe(actual) << ", expected " << Describe(GetParam().cell);
}

// Prices may be written as fractions: "12-3/8" is 12 plus 0.375, so 12.375, and "1-1/2" is 1.5. A
// lone dash counts as zero, while text that is no number, or a denominator of zero, leaves the
// cell Empty instead of Null.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueConversionTest,
    ::testing::Values(ValueCase{"VolumeStopsAtTheComma", 9, "1,500", Dbl(1)},
                      ValueCase{"EmptyBidSizeIsNull", 2, "", Null()},
                      ValueCase{"ZeroBidSizeIsNull", 2, "0", Null()},
                      ValueCase{"EmptyBidIsEmptyText", 3, "", Text("")},
                      ValueCase{"BidIsKeptAsWritten", 3, "1.200", Text("1.200")},
                      ValueCase{"UnreadableLastStaysEmpty", 6, "n/a", Empty()},
                      ValueCase{"ZeroDenominatorStaysEmpty", 6, "7/0", Empty()},
                      ValueCase{"DashLastIsZero", 6, "-", Sgl(0.0f)},
                      ValueCase{"FractionalLast", 6, "12-3/8", Sgl(12.375f)},
                      ValueCase{"ZeroChangeIsKept", 7, "0", Sgl(0.0f)},
                      ValueCase{"EmptyChangeIsNull", 7, "", Null()},
                      ValueCase{"ZeroPercentIsNull", 8, "0%", Null()},
                      ValueCase{"OpenIsAPrice", 12, "1-1/2", Sgl(1.5f)},
                      ValueCase{"EmptyLastTradeIsNull", 17, "", Null()},
                      ValueCase{"SymbolWithoutExchangeStays", 1, "ABC", Text("ABC")},
                      ValueCase{"StarredSymbolStays", 1, "*ABC - T", Text("*ABC - T")}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return info.param.title; });

TEST_F(QStockwatchTest, SurplusValuesOfALineAreDropped) {
  // The second line holds twelve values for eight fields. The values 1.23, x, y, z, w and v fall
  // on the six company fields, and u, t, s and r lie past the end of the table, where a store
  // would be out of bounds.
  Process(Page("<tr><th>Sym-X</th><th>Last</th></tr>",
               "<tr><td>ABC - T</td><td>1.22 1.23</td><td>x y z w v u t s r</td></tr>\n"));
  ExpectNames(
      {"Symbol", "Last", "Name", "EarnPerSh", "PERatio", "DivYield", "DivPerSh", "ExDivDate"});
  // Values past the heading fields fall on company fields, which take none.
  ExpectRow(1, {Text("T:ABC"), Sgl(1.22f)});
}

struct RowsCase {
  const char* title;
  std::string reply;
  std::vector<std::string> names;
};

class NamesOnlyTest : public QStockwatchTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(NamesOnlyTest, GiveATableOfNamesAlone) {
  Process(GetParam().reply);
  ExpectNames(GetParam().names);
  // Row 0 with the names is still made, so gQuotes is an array here and not Null. Code that looks
  // for quotes has to check the number of rows too.
  EXPECT_EQ(RowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NamesOnlyTest,
    ::testing::Values(RowsCase{"RowsOfTwoCharacters", TradeTimePage(";"), kFullNames},
                      RowsCase{"FirstLineEmpty", TradeTimePage("\nABC - T;5;"), kFullNames},
                      // An empty row comes out as ";" and a line feed.
                      RowsCase{"OneEmptyBasicRow", Page(kSmallHeadings, "<tr></tr>"), kSmallNames}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return info.param.title; });

TEST_F(QStockwatchTest, AnEmptyLineEndsTheReading) {
  // The second line feed makes the empty line. The row count of 1 shows that CD is left out when
  // the table is sized, not just when it is filled.
  Process(TradeTimePage("AB;1;\n\nCD;2;"));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("AB"), Dbl(1)});
}

TEST_F(QStockwatchTest, AValueAfterTheLastSeparatorIsNotRead) {
  // No separator follows 1.20, so the bid stays Empty.
  Process(TradeTimePage("ABC - T;500;1.20"));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {Text("T:ABC"), Dbl(500)});
}

// The company rows that follow the quote table on a single-quote page.
constexpr char kCompanyRows[] =
    "<table><tr><th>Company</th><th>EPS</th><th>P/E</th><th>Yield</th><th>Div</th>"
    "<th>Ex-div</th></tr><tr><td>Abc Corp</td><td>0.12</td><td>14.2</td><td>&nbsp;</td>"
    "<td>0.02</td><td>Jan 5</td></tr></table>\n";

TEST_F(QStockwatchTest, ACompanyRowFillsTheFieldsAfterTheHeadingFields) {
  Process(Page(kSmallHeadings, "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n",
               kCompanyRows));
  ExpectNames(kSmallNames);
  // The headings end at field 6, so the company values start at 7. The yield is a bare "&nbsp;",
  // which leaves an empty value and so a Null in field 10 without shifting the values after it.
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f),
                Text("Abc Corp"), Text("0.12"), Dbl(14.2), Null(), Text("0.02"), Text("Jan 5")});
}

TEST_F(QStockwatchTest, ACompanyRowIsIgnoredForASymbolWithoutExchange) {
  Process(Page(kSmallHeadings, "<tr><td>ABC</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n",
               kCompanyRows));
  // The company fields keep their names, as the page has one quote, but get no values: "ABC" names
  // no exchange.
  ExpectNames(kSmallNames);
  ExpectRow(1, {Text("ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f)});
}

TEST_F(QStockwatchTest, CompanyValuesLoseEntitiesAndLineBreaks) {
  // The line break between the cells adds no value of its own. The four values go to fields 7 to
  // 10, so 1.5 is the yield and the last two company fields stay Empty.
  Process(Page(kSmallHeadings, "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n",
               "<table><tr><th>Company</th></tr><tr><td>Abc Corp</td><td>0.12</td>"
               "<td>&nbsp;</td>\r\n<td>1.5</td></tr></table>"));
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f),
                Text("Abc Corp"), Text("0.12"), Null(), Dbl(1.5)});
}

TEST_F(QStockwatchTest, AMissingCompanyRowKeepsTheQuote) {
  Process(Page(kSmallHeadings, "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n",
               "<table><tr><th>Company</th></tr></table>"));
  ExpectNames(kSmallNames);
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f)});
}

TEST_F(QStockwatchTest, SurplusCompanyValuesAreDropped) {
  // The company row has eight values for the six fields 7 to 12, so "extra" and "9" find no place.
  Process(Page(kSmallHeadings, "<tr><td>ABC - T</td><td>500 1.20 1.25 300</td><td>1.22</td></tr>\n",
               "<table><tr><th>Company</th></tr><tr><td>Abc Corp</td><td>0.12</td><td>14.2</td>"
               "<td>3.1</td><td>0.02</td><td>Jan 5</td><td>extra</td><td>9</td></tr></table>"));
  ASSERT_EQ(FieldCount(), 12);
  ExpectRow(1, {Text("T:ABC"), Dbl(500), Text("1.20"), Text("1.25"), Dbl(300), Sgl(1.22f),
                Text("Abc Corp"), Text("0.12"), Dbl(14.2), Dbl(3.1), Text("0.02"), Text("Jan 5")});
}

TEST_F(QStockwatchTest, CompanyValuesStopAtTheTwentyFourthField) {
  // A repeated heading pushes the company fields to 20..25; the last stays empty.
  std::string headings = kFullHeadings;
  // The new cell goes in front of the row's end tag and so becomes the last column. News then
  // stands in fields 18 and 19.
  headings.insert(headings.find("</tr>"), "<th>News</th>");
  Process(Page(headings,
               "<tr a><td>ABC - T</td><td>5&nbsp;&nbsp;1&middot;2&nbsp;&nbsp;3</td><td>1.22</td>"
               "</tr>",
               kCompanyRows));
  ASSERT_EQ(FieldCount(), 25);
  EXPECT_EQ(Table().At(20, 0).AsString(), "Name");
  // The cells start out Empty. The quote covers fields 1 to 6, and the offset 19 below puts the
  // company values at fields 20 to 24. The sixth value, "Jan 5", would be field 25 and is not
  // stored.
  std::vector<Variant> cells(25);
  const std::vector<Variant> quote{Text("T:ABC"), Dbl(5), Text("1"), Text("2"), Dbl(3), Sgl(1.22f)};
  std::copy(quote.begin(), quote.end(), cells.begin());
  const std::vector<Variant> company{Text("Abc Corp"), Text("0.12"), Dbl(14.2), Null(),
                                     Text("0.02")};
  std::copy(company.begin(), company.end(), cells.begin() + 19);
  ExpectRow(1, cells);
}

TEST_F(QStockwatchTest, APageLongerThan32767CharactersIsReadWhole) {
  // 32767 is the largest signed 16-bit number. The padding stands in front, so the whole quote
  // table lies at positions beyond it.
  const std::string padding = "<p>" + std::string(40000, 'x') + "</p>\n";
  Process(padding + Fixture("single_quote_basic.htm"));
  ASSERT_EQ(RowCount(), 1);
  EXPECT_EQ(Table().At(1, 1).AsString(), "T:ABC");
  EXPECT_EQ(Table().At(23, 1).AsString(), "Jan 5");
}

TEST_F(QStockwatchTest, EachPageRebuildsTheFieldList) {
  Process(Fixture("several_quotes_trade_time.htm"));
  Process(Fixture("single_quote_basic.htm"));
  // The first page made 24 fields and 3 rows. A field list that was kept and added to would give
  // more than 23.
  EXPECT_EQ(FieldCount(), 23);
  EXPECT_EQ(RowCount(), 1);
  // Field 18 is News on the first page, but Name on the second, which has no "last trade" column.
  EXPECT_EQ(Table().At(18, 0).AsString(), "Name");
}

// The basic layout's rows as the page was first read: each replacement
// over the whole text in turn. The one-pass reading must give the very same
// text for any text at all, pages or not.
std::string BasicRowsStepByStep(std::string rows) {
  // The longer patterns must come before the single tags: "</td><td>" is one separator, but its
  // two tags replaced one by one would give two.
  static constexpr Replacement kCells[] = {
      {"<tr", "\n<tr"}, {"</td><td>", ";"}, {"<td> <td>", ";;"}, {"</td>", ";"}, {"<td>", ";"}};
  // The blanks go first, then the later pairs mend what that broke. The text "\n;ABC - T;500
  // 1.20;" becomes "\n;ABC;-;T;500;1.20;", loses its leading line feed and separator, and ends as
  // "ABC - T;500;1.20;" once the dash is joined again.
  static constexpr Replacement kValues[] = {
      {" ", ";"}, {"\n;", ""}, {"\n", ";\n"}, {";-;", " - "}, {"no;orders", ";no orders"}};
  ReplaceEach(rows, kCells);
  // Stands between the two lists for a reason: the cell tags must have become separators before
  // tags are removed, and blanks inside the remaining tags must be gone before blanks turn into
  // separators.
  StripTags(rows);
  ReplaceEach(rows, kValues);
  return rows;
}

TEST(StockwatchBasicRows, AreTheReplacementsStepByStepOnPagesAndOnAnyText) {
  std::vector<std::string> texts;
  for (const char* name : {"single_quote_basic.htm", "twelve_quotes_basic.htm"})
    texts.push_back(Fixture(name));
  // Random texts of the patterns' own pieces, which is where the order of
  // the replacements could tell.
  const std::vector<std::string> pieces = {
      "<tr", "<tr>", "</td>", "<td>",   "<td> <td>", "</td><td>", "<td", "</t",
      "<",   ">",    "/",     "t",      "d",         "r",         " ",   "\n",
      ";",   "-",    "no",    "orders", "x",         "<b>",       "\r\n"};
  // The seed is fixed and the standard defines this generator's output, so the same texts come up
  // in every run and a mismatch can be repeated.
  std::mt19937 random(20261218);
  for (int i = 0; i < 100000; ++i) {
    std::string text;
    // From 0 to 23 pieces, so empty texts are tried as well.
    const int count = static_cast<int>(random() % 24);
    for (int j = 0; j < count; ++j)
      text += pieces[random() % pieces.size()];
    texts.push_back(std::move(text));
  }
  int mismatches = 0;
  for (const std::string& text : texts) {
    const std::string expected = BasicRowsStepByStep(text);
    // The counter goes up for each mismatch, but just the first five are described, which keeps
    // the output readable if a change breaks many texts.
    if (stockwatch::BasicRows(text) != expected && ++mismatches <= 5) {
      ADD_FAILURE() << Describe(text) << " gives " << Describe(stockwatch::BasicRows(text))
                    << ", step by step " << Describe(expected);
    }
  }
  // Fails with the full count of mismatches out of 100,002 texts: the two fixtures and the random
  // ones.
  EXPECT_EQ(mismatches, 0) << "of " << texts.size();
}

}  // namespace
}  // namespace korvane
