/*
 * Feeds comma-separated quote replies to QYahoo and checks the table it leaves in the global
 * gQuotes. Fields are the first index of that table, from 1, and rows the second, with the column
 * names in row 0 and the quotes from row 1. Most tests start from one complete quote, change
 * single fields, join them into a line and hand it to Process, then read cells back by column
 * name. Because the result is global, the shared state is reset around each test, and a second
 * Process within a test replaces the table of the first.
 */
#include "sites/yahoo.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "server/shared_state.h"
#include "server/variant.h"
#include "sites/site_table.h"
#include "support/describe.h"
#include "support/files.h"
#include "support/quote_table.h"

namespace korvane {
namespace {

using testing_support::Describe;

// The reply fields of a line, in the order the request's format asks for.
enum ReplyField {
  // The values are used as indexes into Fields, so they must start at 0 and follow the order of
  // MsftFields.
  kSymbol,
  kExchange,
  kErrorText,
  kLast,
  kBid,
  kAsk,
  kChange,
  kPercent,
  kVolume,
  kDate,
  kTime,
  kOpen,
  kDayHi,
  kDayLo,
  kYearHi,
  kYearLo,
  kDividend,
  kEarnings,
  kRatio,
  kYield,
};

// Column n of the table has its name at index n - 1 here. The exchange and the error text have no
// column of their own and date and time share one, so 20 reply fields fill at most 17 columns; the
// last four names belong to columns these tests expect to stay Empty.
const std::vector<std::string> kColumnNames = {
    "Symbol",     "Last",    "Bid",      "Ask",     "Change",  "ChangePercent", "Volume",
    "LastTraded", "Open",    "DayHi",    "DayLo",   "YearHi",  "YearLo",        "DivPerSh",
    "EarnPerSh",  "PERatio", "DivYield", "BidSize", "AskSize", "NumberTrades",  "DollarVolume"};

using Fields = std::vector<std::string>;

// A listed Nasdaq quote as the service writes it; tests vary single fields.
Fields MsftFields() {
  // The values stand in the order of ReplyField. Each call makes a new vector, so a test may
  // change its copy freely.
  return {"\"MSFT\"",   "\"NasdaqNM\"", "\"N/A\"",       "27.50",      "27.49", "27.51", "+0.25",
          "\"+0.92%\"", "31254700",     "\"1/23/2002\"", "\"4:05pm\"", "27.30", "27.80", "27.20",
          "35.00",      "20.75",        "0.00",          "1.20",       "22.92", "N/A"};
}

// Takes the fields by value and returns the changed copy, so calls can be nested and the caller's
// fields stay as they were. The index is not checked: `field` must exist in `fields`.
Fields With(Fields fields, ReplyField field, std::string value) {
  fields[field] = std::move(value);
  return fields;
}

// The fields joined by commas, ended by CR LF.
std::string Line(const Fields& fields) {
  // No comma follows the last field, and the reader takes a field only up to a comma. A test that
  // needs its last field read adds an empty one: {"a", ""} gives "a," and the line end.
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i)
    line += (i == 0 ? "" : ",") + fields[i];
  return line + "\r\n";
}

using testing_support::Dbl;
using testing_support::QuoteRow;
using testing_support::RowIs;
using testing_support::Sgl;
using testing_support::Text;

// Short names keep a row of twenty-one cells on a few lines.
Variant S(double value) {
  // The cast rounds the literal as a float does. 9850.04 has no exact float form, so a comparison
  // with the unrounded double would fail.
  return Sgl(static_cast<float>(value));
}
// References to the functions themselves, called just as the functions are.
Variant (&D)(double) = Dbl;
Variant (&T)(std::string) = Text;
// The tests keep two kinds of blank apart. Null is the result of a field that was read and holds
// no value, such as N/A or, in most columns, zero.
const Variant kNull = Variant::Null();
// Empty is a cell that got no value, because the line ended before it or its price could not be
// read.
const Variant kEmpty;

class QYahooTest : public ::testing::Test {
 protected:
  // The fixture and its yahoo_ member are constructed before SetUp runs, so this reset also wipes
  // what that constructor wrote to the shared state.
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { ResetSharedState(); }

  // Hands `reply` to the processor as the download loop does: the table is
  // Null before every reply.
  void Process(std::string reply) { testing_support::ProcessOneReply(yahoo_, std::move(reply)); }

  // Row 0 holds the names, so the upper bound is also the number of quotes. gQuotes must hold an
  // array: after an empty reply it is Null and this must not be called.
  static std::int32_t RowCount() { return gQuotes.AsArray().UpperBound(2); }

  // Finds the column by its name in row 0, so the tests do not depend on column numbers. An
  // unknown name marks the test as failed and gives kEmpty, which lets the test run on. Use the
  // result before the next Process, which replaces the table.
  static const Variant& At(std::string_view column, std::int32_t row) {
    const SafeArray& table = gQuotes.AsArray();
    for (std::int32_t field = 1; field <= table.UpperBound(1); ++field) {
      if (table.At(field, 0) == Variant(std::string(column))) return table.At(field, row);
    }
    ADD_FAILURE() << "no column " << column;
    return kEmpty;
  }

  static void ExpectCell(std::string_view column, std::int32_t row, const Variant& expected) {
    const Variant& actual = At(column, row);
    EXPECT_TRUE(actual == expected) << "cell " << column << " of row " << row << ": "
                                    << Describe(actual) << ", expected " << Describe(expected);
  }

  // Every one of the 21 cells of `row`, in column order.
  static void ExpectRow(std::int32_t row, const std::vector<Variant>& cells) {
    // A failed ASSERT leaves this helper only; the calling test continues with its next statement.
    ASSERT_EQ(cells.size(), kColumnNames.size());
    EXPECT_THAT(QuoteRow(row), RowIs(cells)) << "row " << row;
  }

  // Only the symbol and the message cells hold anything.
  static void ExpectSymbolRow(std::int32_t row, const Variant& symbol, const Variant& message) {
    // The new cells are all Empty, so any value in another column makes the comparison fail.
    std::vector<Variant> cells(kColumnNames.size());
    cells[0] = symbol;
    // Index 2 is the Bid column: a message takes the place of the bid.
    cells[2] = message;
    ExpectRow(row, cells);
  }

  // Processes a one-line reply and tells the symbol it gives, or "dropped".
  std::string SymbolOfLine(const Fields& fields) {
    Process(Line(fields));
    // Has to come before the lookup, since a dropped line leaves no row 1 to read.
    if (RowCount() == 0) return "dropped";
    return At("Symbol", 1).ToText();
  }

  QYahoo yahoo_;
};

TEST_F(QYahooTest, WritesTheYahooProfileWhenCreated) {
  // Clears the state once more right before the new object is made, so that the values checked
  // below can come only from its constructor.
  ResetSharedState();
  QYahoo yahoo;
  EXPECT_EQ(gWebSite, vlYahoo);
  EXPECT_EQ(gBatchSize, 200);
  // The codes after "f=" must stay in step with ReplyField, since a reply line carries its values
  // in that order and has no names.
  EXPECT_EQ(gQuoteUrl,
            "http://download.finance.yahoo.com/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=");
  EXPECT_TRUE(gQuotes.IsEmpty());
}

TEST_F(QYahooTest, LeavesTheQuotesNullForAnEmptyReply) {
  Process("");
  EXPECT_TRUE(gQuotes.IsNull());
}

TEST_F(QYahooTest, NamesTheTwentyOneColumnsInRowZero) {
  Process(Line(MsftFields()));
  const SafeArray& table = gQuotes.AsArray();
  // The bounds are asserted, not just expected, because the loop below reads fields 1 to 21.
  ASSERT_EQ(table.LowerBound(1), 1);
  ASSERT_EQ(table.UpperBound(1), 21);
  EXPECT_EQ(table.LowerBound(2), 0);
  for (std::int32_t field = 1; field <= 21; ++field) {
    EXPECT_EQ(table.At(field, 0), Variant(kColumnNames[static_cast<std::size_t>(field - 1)]));
  }
}

TEST_F(QYahooTest, FillsEveryCellOfAMixedBatch) {
  const std::string reply = testing_support::Fixture("yahoo/mixed_batch.csv");
  // Bare line feeds end no line, so a fixture whose line ends were converted would give a table
  // without quotes. This check names that cause before the cells are compared.
  ASSERT_NE(reply.find("\r\n"), std::string::npos) << "the fixture lost its CR LF line ends";
  Process(reply);
  ASSERT_EQ(RowCount(), 7);
  // Nasdaq: the exchange gives the prefix; a zero dividend is Null, and the
  // yield, not followed by a comma, is never read.
  ExpectRow(1, {T("Q:MSFT"), S(27.50), T("27.49"), T("27.51"),
                S(0.25),     D(0.92),  D(31254.7), T("2002 Jan 23 16:5"),
                S(27.30),    S(27.80), S(27.20),   S(35.00),
                S(20.75),    kNull,    D(1.20),    D(22.92),
                kEmpty,      kEmpty,   kEmpty,     kEmpty,
                kEmpty});
  // Toronto: fractions, a bid of N/A, an ask kept as written.
  ExpectRow(2, {T("T:ABC"), S(12.375), kNull,    T("12-1/2"),
                S(-0.125),  D(-1.0),   D(0.5),   T("2002 Jan 23 15:59"),
                S(12.5),    S(12.625), S(12.25), S(15.10),
                S(9.80),    D(0.40),   D(0.95),  D(13.03),
                kEmpty,     kEmpty,    kEmpty,   kEmpty,
                kEmpty});
  // An index under an exchange name that is no market.
  ExpectRow(3, {T("I:$INDU"), S(9850.04), kNull,      kNull,
                S(10.20),     D(0.10),    kNull,      T("2002 Jan 23 16:30"),
                S(9839.84),   S(9880.11), S(9801.50), S(11350.05),
                S(8062.34),   kNull,      kNull,      kNull,
                kEmpty,       kEmpty,     kEmpty,     kEmpty,
                kEmpty});
  ExpectSymbolRow(4, T("XYZQ"), T("Unknown Symbol"));
  ExpectSymbolRow(5, T("OLDCO"), T("New: NEWCO"));
  // "Other OTC" and a last price of N/A were dropped: IBM took their row.
  ExpectRow(6, {T("Z:IBM"), S(98.35), T("98.30"), T("98.40"),
                S(-0.65),   D(-0.66), D(4512.3),  T("2002 Jan 23 16:1"),
                S(99.00),   S(99.10), S(97.90),   S(126.39),
                S(83.75),   D(0.56),  D(4.35),    D(22.61),
                kEmpty,     kEmpty,   kEmpty,     kEmpty,
                kEmpty});
  // A fund: five letters ending in X take no prefix; no trade time.
  ExpectRow(7,
            {T("ABCDX"), S(10.42), kNull,  kNull,    S(0.03), D(0.29), kNull, T("2002 Jan 22 0:0"),
             kNull,      kNull,    kNull,  S(11.20), S(9.95), kNull,   kNull, kNull,
             kEmpty,     kEmpty,   kEmpty, kEmpty,   kEmpty});
}

// The exchange is compared without regard to case but otherwise strictly: "nyse" gives "Z:", while
// "NYSE " with a blank drops the line. An empty or unlisted exchange drops it too.
TEST_F(QYahooTest, GivesThePrefixOfTheExchange) {
  const struct {
    const char* exchange;
    const char* symbol;
  } cases[] = {
      {"\"NasdaqNM\"", "Q:MSFT"},  {"\"NasdaqSC\"", "Q:MSFT"}, {"\"NASDAQ\"", "Q:MSFT"},
      {"\"NYSE\"", "Z:MSFT"},      {"\"Nyse\"", "Z:MSFT"},     {"\"nyse\"", "Z:MSFT"},
      {"\"AMEX\"", "Z:MSFT"},      {"\"Toronto\"", "T:MSFT"},  {"\"Montreal\"", "M:MSFT"},
      {"\"Vancouver\"", "V:MSFT"}, {"\"Alberta\"", "A:MSFT"},  {"\"Other OTC\"", "dropped"},
      {"\"NYSE \"", "dropped"},    {"\"\"", "dropped"},        {"\"Pink Sheets\"", "dropped"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(SymbolOfLine(With(MsftFields(), kExchange, entry.exchange)), entry.symbol)
        << "exchange " << entry.exchange;
  }
}

// The symbol is converted first, and the exchange is consulted only when that gave no prefix. For
// the same reason "Other OTC" drops no line whose symbol already says where it trades.
TEST_F(QYahooTest, KeepsAHostPrefixWhateverTheExchangeSays) {
  Fields toronto = With(MsftFields(), kSymbol, "\"ABC.TO\"");
  EXPECT_EQ(SymbolOfLine(With(toronto, kExchange, "\"NYSE\"")), "T:ABC");
  EXPECT_EQ(SymbolOfLine(With(toronto, kExchange, "\"Other OTC\"")), "T:ABC");
  EXPECT_EQ(SymbolOfLine(With(With(MsftFields(), kSymbol, "\"^IXIC\""), kExchange, "\"NASDAQ\"")),
            "Q:$@CCO");
}

// All three conditions are needed: ABCX is too short, ABCDEX too long and ABCDx ends in a small
// letter, so each still takes the "Q:" of its exchange.
TEST_F(QYahooTest, GivesNoPrefixToAFiveLetterCodeEndingInX) {
  const struct {
    const char* symbol;
    const char* expected;
  } cases[] = {
      {"\"ABCDX\"", "ABCDX"},
      {"\"ABCX\"", "Q:ABCX"},
      {"\"ABCDEX\"", "Q:ABCDEX"},
      {"\"ABCDx\"", "Q:ABCDx"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(SymbolOfLine(With(MsftFields(), kSymbol, entry.symbol)), entry.expected);
  }
}

// Three lines give two rows. The row number moves on only for a line that is kept, so no gap is
// left in the table.
TEST_F(QYahooTest, GivesTheRowOfALineWithoutLastPriceToTheNextLine) {
  Process(Line(MsftFields()) + Line(With(MsftFields(), kLast, "N/A")) +
          Line(With(With(MsftFields(), kSymbol, "\"IBM\""), kExchange, "\"NYSE\"")));
  ASSERT_EQ(RowCount(), 2);
  ExpectCell("Symbol", 1, T("Q:MSFT"));
  ExpectCell("Symbol", 2, T("Z:IBM"));
}

// A whole batch of 21 fields by 201 rows is more than a reply of a few
// bytes may make; the table is still made, at the size the lines give it.
TEST_F(QYahooTest, AReplyOfAFewBytesStillGivesItsTable) {
  Process("x\r\n");
  ASSERT_TRUE(gQuotes.IsArray()) << Describe(gQuotes);
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(gQuotes.AsArray().UpperBound(1), 21);
}

// No later line takes over the row of the dropped one here, so the table itself has to end one row
// earlier.
TEST_F(QYahooTest, ShortensTheTableWhenTheLastLineIsDropped) {
  Process(Line(MsftFields()) + Line(With(MsftFields(), kLast, "N/A")));
  EXPECT_EQ(RowCount(), 1);
}

// Tells a reply without usable lines from an empty reply: the first leaves an array with only row
// 0, the second leaves Null.
TEST_F(QYahooTest, KeepsTheFieldNameRowAloneWhenEveryLineIsDropped) {
  Process(Line(With(MsftFields(), kLast, "N/A")) +
          Line(With(MsftFields(), kExchange, "\"Other OTC\"")));
  ASSERT_TRUE(gQuotes.IsArray());
  EXPECT_EQ(RowCount(), 0);
  EXPECT_EQ(At("Symbol", 0), T("Symbol"));
}

// The last price is N/A, yet the line is kept because it carries a message. The tags are removed,
// and the new symbol stays in Yahoo's form, without conversion to "T:XYZ".
TEST_F(QYahooTest, StripsTheLinkAroundAChangedSymbol) {
  Process(Line({"\"ABC.TO\"", "\"N/A\"",
                "\"Ticker symbol has changed to: <a href=/q?s=XYZ.TO><b>XYZ.TO</b></a>\"", "N/A",
                "N/A", "N/A"}));
  ASSERT_EQ(RowCount(), 1);
  ExpectSymbolRow(1, T("T:ABC"), T("New: XYZ.TO"));
}

// An exchange of N/A does not drop the line, even though the symbol has no prefix; the text in the
// third field decides the message.
TEST_F(QYahooTest, MarksASymbolOutsideTheListingsAsUnknown) {
  Process(Line({"\"QQQZ\"", "\"N/A\"", "\"Invalid ticker\"", "N/A", "N/A"}));
  ASSERT_EQ(RowCount(), 1);
  ExpectSymbolRow(1, T("QQQZ"), T("Unknown Symbol"));
}

TEST_F(QYahooTest, MarksANoSuchSymbolExchangeAsUnknownWhenTheSymbolKeepsItsRow) {
  Process(Line({"\"ABC.TO\"", "\"No such ticker symbol.\"", ""}));
  ASSERT_EQ(RowCount(), 1);
  ExpectSymbolRow(1, T("T:ABC"), T("Unknown Symbol"));
}

// The counterpart of the test before it: "ABCD" brings no prefix and this exchange gives none, so
// the line is dropped before any message is written.
TEST_F(QYahooTest, DropsANoSuchSymbolExchangeThatGivesNoPrefix) {
  Process(Line({"\"ABCD\"", "\"No such ticker symbol.\"", "\"N/A\"", "N/A"}));
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(QYahooTest, TurnsZerosIntoNullExceptForLastBidAndAsk) {
  Fields zeros = MsftFields();
  // The percent change is missing from this list because its zero needs quotes and a percent sign,
  // and is set separately below.
  for (ReplyField field : {kLast, kBid, kAsk, kChange, kVolume, kOpen, kDayHi, kDayLo, kYearHi,
                           kYearLo, kDividend, kEarnings, kRatio, kYield}) {
    zeros[field] = "0.00";
  }
  zeros[kPercent] = "\"0.00%\"";
  zeros.push_back("");  // a comma after the yield, so that it is read
  Process(Line(zeros));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1,
            {T("Q:MSFT"), S(0.0), T("0.00"), T("0.00"), kNull, kNull, kNull, T("2002 Jan 23 16:5"),
             kNull,       kNull,  kNull,     kNull,     kNull, kNull, kNull, kNull,
             kNull,       kEmpty, kEmpty,    kEmpty,    kEmpty});
}

// Quotes, plus sign and percent sign are removed before the number is read: "+12.25%" gives 12.25.
// A field with nothing left after that, such as a lone "%", gives Null, just as zero and N/A do.
TEST_F(QYahooTest, ReadsThePercentChange) {
  const struct {
    const char* field;
    Variant cell;
  } cases[] = {
      {"\"+0.00%\"", kNull},
      {"\"-1.50%\"", D(-1.5)},
      {"\"+12.25%\"", D(12.25)},
      {"\"N/A\"", kNull},
      {"N/A", kNull},
      {"\"%\"", kNull},
      {"%", kNull},
      {"", kNull},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string("field ") + entry.field);
    Process(Line(With(MsftFields(), kPercent, entry.field)));
    ExpectCell("ChangePercent", 1, entry.cell);
  }
}

// The count is divided by 1000 and the fraction is kept: 500 shares give 0.5.
TEST_F(QYahooTest, ReadsTheVolumeInThousands) {
  const struct {
    const char* field;
    Variant cell;
  } cases[] = {
      {"500", D(0.5)},
      {"31254700", D(31254.7)},
      {"0", kNull},
      {"N/A", kNull},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string("field ") + entry.field);
    Process(Line(With(MsftFields(), kVolume, entry.field)));
    ExpectCell("Volume", 1, entry.cell);
  }
}

// A readable date is rewritten with the year first, and the time in 24 hours without leading
// zeros: 4:05pm gives 16:5 and 12:00am gives 0:0. A missing time counts as midnight only beside a
// readable date. A date that does not exist, such as month 13 or February 30, keeps both texts as
// written, joined by a blank, and N/A adds nothing.
TEST_F(QYahooTest, JoinsTheTradeDateAndTime) {
  const struct {
    const char* date;
    const char* time;
    const char* cell;
  } cases[] = {
      {"\"1/23/2002\"", "\"4:05pm\"", "2002 Jan 23 16:5"},
      {"\"1/23/2002\"", "\"10:30am\"", "2002 Jan 23 10:30"},
      {"\"12/31/2001\"", "\"12:00am\"", "2001 Dec 31 0:0"},
      {"\"N/A\"", "\"N/A\"", ""},
      {"\"1/23/2002\"", "\"N/A\"", "2002 Jan 23 0:0"},
      {"\"N/A\"", "\"4:05pm\"", "4:05pm"},
      {"\"13/23/2002\"", "\"4:05pm\"", "13/23/2002 4:05pm"},
      {"\"2/30/2002\"", "\"N/A\"", "2/30/2002"},
      {"\"Jan 23\"", "\"4:05pm\"", "Jan 23 4:05pm"},
      {"x", "\"4:05pm\"", "x 4:05pm"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(std::string("date ") + entry.date + ", time " + entry.time);
    Process(Line(With(With(MsftFields(), kDate, entry.date), kTime, entry.time)));
    ExpectCell("LastTraded", 1, T(entry.cell));
    ExpectCell("Open", 1, S(27.30));  // the time took one field, no more
  }
}

// A fraction with a zero divisor must not end the row or the reply. The cell stays Empty, not
// Null, and the line is kept, since only a last price of N/A drops it.
TEST_F(QYahooTest, LeavesAnUnreadablePriceEmptyAndGoesOnWithTheRow) {
  Process(Line(With(With(MsftFields(), kLast, "7/0"), kOpen, "1-1/0")));
  ASSERT_EQ(RowCount(), 1);
  ExpectCell("Last", 1, kEmpty);
  ExpectCell("Bid", 1, T("27.49"));
  ExpectCell("Open", 1, kEmpty);
  ExpectCell("DayHi", 1, S(27.80));
}

TEST_F(QYahooTest, ReadsNoLineFromBareLineFeeds) {
  Process("\"MSFT\",\"NasdaqNM\",\"N/A\",27.50,\n\"IBM\",\"NYSE\",\"N/A\",98.35,\n");
  ASSERT_TRUE(gQuotes.IsArray());
  EXPECT_EQ(RowCount(), 0);
}

TEST_F(QYahooTest, LosesALastLineWithoutLineEnd) {
  std::string reply = Line(MsftFields()) + Line(With(MsftFields(), kSymbol, "\"AAPL\""));
  // Removes the CR and LF of the second line, the last two characters of the reply.
  reply.resize(reply.size() - 2);
  Process(reply);
  ASSERT_EQ(RowCount(), 1);
  ExpectCell("Symbol", 1, T("Q:MSFT"));
}

// Such a line still uses up a row, with all its cells Empty, and the lines after it are read as
// usual.
TEST_F(QYahooTest, GivesALineWithoutCommaAnEmptyRow) {
  Process("Service unavailable\r\n" + Line(MsftFields()));
  ASSERT_EQ(RowCount(), 2);
  ExpectRow(1, std::vector<Variant>(kColumnNames.size()));
  ExpectCell("Symbol", 2, T("Q:MSFT"));
}

// An empty line counts as the end of the data, so the AAPL line behind it is never reached.
TEST_F(QYahooTest, EndsTheReplyAtAnEmptyLine) {
  Process(Line(MsftFields()) + "\r\n" + Line(With(MsftFields(), kSymbol, "\"AAPL\"")));
  ASSERT_EQ(RowCount(), 1);
  ExpectCell("Symbol", 1, T("Q:MSFT"));
}

TEST_F(QYahooTest, KeepsEveryLineOfAReplyLongerThanABatch) {
  std::string reply;
  // More than the batch size of 200, so the table has to grow beyond one batch.
  constexpr int kLines = 260;
  for (int i = 1; i <= kLines; ++i) {
    Fields fields = With(MsftFields(), kSymbol, "\"S" + std::to_string(i) + ".TO\"");
    // The quarter has an exact float form, so the last price of each row can be compared without
    // rounding.
    reply += Line(With(fields, kLast, std::to_string(i) + ".25"));
  }
  // 32767 is the largest signed 16-bit number: past it, a position in the reply kept in 16 bits
  // would overflow.
  ASSERT_GT(reply.size(), 32767u);
  Process(reply);
  ASSERT_EQ(RowCount(), kLines);
  // The first row, the rows on either side of the batch limit, and the last one.
  for (int row : {1, 200, 201, kLines}) {
    ExpectCell("Symbol", row, T(("T:S" + std::to_string(row)).c_str()));
    ExpectCell("Last", row, S(row + 0.25));
    ExpectCell("LastTraded", row, T("2002 Jan 23 16:5"));
  }
}

// The line ends right after the symbol's comma. With no exchange to read there is no prefix, and
// "MSFT" has none of its own.
TEST_F(QYahooTest, DropsALineTooShortToHaveAnExchange) {
  Process(Line({"\"MSFT\"", ""}));
  EXPECT_EQ(RowCount(), 0);
}

// The lines end after one or two fields. If reading began again at the start of a line, its own
// text would turn up in later cells, so all cells but the symbol must be Empty. "ABC.TO" stays
// without an exchange because its suffix already gives the prefix.
TEST_F(QYahooTest, DoesNotReadAShortLineFromItsStartAgain) {
  Process(Line({"\"ABC.TO\"", ""}) + Line({"\"MSFT\"", "\"NasdaqNM\"", ""}) +
          Line({"\"XYZQ\"", "\"N/A\"", ""}));
  ASSERT_EQ(RowCount(), 3);
  ExpectSymbolRow(1, T("T:ABC"), kEmpty);
  ExpectSymbolRow(2, T("Q:MSFT"), kEmpty);
  ExpectSymbolRow(3, T("XYZQ"), kEmpty);
}

TEST_F(QYahooTest, TakesATradeDateWithoutItsTimeAsMidnight) {
  Fields fields = MsftFields();
  // Keeps the fields up to and including the date. The columns after LastTraded must then be Empty
  // and not Null, since their fields were never read.
  fields.resize(kDate + 1);
  fields.push_back("");  // the comma after the date
  Process(Line(fields));
  ASSERT_EQ(RowCount(), 1);
  ExpectRow(1, {T("Q:MSFT"), S(27.50), T("27.49"), T("27.51"),
                S(0.25),     D(0.92),  D(31254.7), T("2002 Jan 23 0:0"),
                kEmpty,      kEmpty,   kEmpty,     kEmpty,
                kEmpty,      kEmpty,   kEmpty,     kEmpty,
                kEmpty,      kEmpty,   kEmpty,     kEmpty,
                kEmpty});
}

TEST_F(QYahooTest, WritesNothingPastTheLastColumn) {
  Fields fields = MsftFields();
  fields[kYield] = "1.50";
  // Six extra values would reach beyond the four columns left after DivYield if they were stored.
  // The comma after the yield also makes the yield itself readable here.
  for (int i = 0; i < 6; ++i)
    fields.push_back("99");
  fields.push_back("");
  Process(Line(fields));
  ASSERT_EQ(RowCount(), 1);
  ExpectCell("DivYield", 1, D(1.5));
  for (const char* column : {"BidSize", "AskSize", "NumberTrades", "DollarVolume"}) {
    ExpectCell(column, 1, kEmpty);
  }
  EXPECT_EQ(gQuotes.AsArray().UpperBound(1), 21);
}

TEST_F(QYahooTest, RebuildsTheTableForEveryReply) {
  Process(Line(MsftFields()) + Line(With(MsftFields(), kSymbol, "\"AAPL\"")));
  ASSERT_EQ(RowCount(), 2);
  // The second reply is shorter and also ends with an empty line. One row must remain, with
  // nothing of the two earlier rows carried over.
  Process(Line(With(MsftFields(), kSymbol, "\"ABC.TO\"")) + "\r\n");
  ASSERT_EQ(RowCount(), 1);
  ExpectCell("Symbol", 1, T("T:ABC"));
}

}  // namespace
}  // namespace korvane
