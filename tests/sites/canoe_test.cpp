#include "sites/canoe.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "server/quote_table.h"
#include "sites/site_table.h"
#include "support/describe.h"
#include "support/files.h"
#include "support/quote_table.h"

namespace korvane {
namespace {

using testing_support::Describe;

constexpr std::int32_t kColumns = 16;
using Row = std::array<Variant, kColumns>;

std::string ReadFixture(const std::string& name) {
  return testing_support::Fixture("canoe/" + name);
}

using testing_support::Text;
Variant (&Number)(double) = testing_support::Dbl;
const Variant kNull = Variant::Null();
const Variant kEmpty;

// The one row of a single-quote page.
void ExpectRow(const Row& expected) {
  const std::vector<Variant> row = testing_support::QuoteRow(1);
  ASSERT_EQ(row.size(), expected.size());
  EXPECT_THAT(row, testing_support::RowIs(std::vector<Variant>(expected.begin(), expected.end())));
}

// Every test starts from a fresh process state with Canoe chosen and a
// request just made, as the download loop leaves it.
class QCanoeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    canoe_ = std::make_unique<QCanoe>();  // after the reset: it writes the profile
    gQuotes = Variant::Null();
  }
  void TearDown() override { ResetSharedState(); }

  // SetUp made gQuotes Null, as the download run does before each reply.
  void Process(std::string page) { ProcessReply(*canoe_, page); }

  std::unique_ptr<QCanoe> canoe_;
};

TEST(QCanoeProfile, WritesTheCanoeProfileWhenCreated) {
  ResetSharedState();
  QCanoe canoe;
  EXPECT_EQ(gWebSite, vlCanoe);
  EXPECT_EQ(gBatchSize, 1);
  EXPECT_EQ(gQuoteUrl, "http://www.canoe.com/fq/canoe/quote?key=&mode=Quote&symbols=");
  EXPECT_TRUE(gQuotes.IsEmpty());
  ResetSharedState();
}

struct PageCase {
  const char* name;  // test name
  const char* fixture;
  Row row;
};

void PrintTo(const PageCase& page, std::ostream* out) {
  *out << page.fixture;
}

class QCanoePage : public QCanoeTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(QCanoePage, FillsTheQuoteRow) {
  Process(ReadFixture(GetParam().fixture));
  ExpectRow(GetParam().row);
}

const PageCase kPages[] = {
    {"FullQuoteOnTheTorontoExchange",
     "full_quote.htm",
     {Text("T:ABC"), Text("4:00 PM"), Text("0.42"), Text("10.40"), Text("24.40"), Text("10.05"),
      Text("0.20"), Text("10.25"), Text("0.25"), Number(2.5), Number(12.345), Text("87"),
      Text("10.20"), Text("10.30"), Text("12.50"), Text("8.75")}},
    {"OtherExchangeKeepsItsName",
     "other_exchange.htm",
     {Text("CDNX:XYZ"), Text("3:58 PM"), Text("0.05"), Text("5.00"), Text("90.00"), Text("4.40"),
      Text("0.00"), Text("4.50"), Text("-0.50"), Number(-10.0), Number(0.95), Text("6"),
      Text("4.45"), Text("4.55"), Text("7.25"), Text("1.10")}},
    {"NotAvailableLeavesItsColumnEmpty",
     "not_available.htm",
     {Text("T:DEF"), kEmpty, kEmpty, Text("3.10"), kEmpty, Text("2.95"), kEmpty, Text("3.00"),
      kNull, kNull, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, Text("1.80")}},
    {"ZeroChangeGivesNullChangeAndPercent",
     "unchanged.htm",
     {Text("T:GHI"), Text("4:00 PM"), Text("1.15"), Text("22.30"), Text("19.22"), Text("21.90"),
      Text("0.60"), Text("22.10"), kNull, kNull, Number(1234.567), Text("1,402"), Text("22.05"),
      Text("22.15"), Text("24.00"), Text("18.40")}},
    {"CellsKeepTheirSpacesAndCarriageReturns",
     "spaces_crlf.htm",
     {Text("T: MNO "), Text("11:45 AM\r"), Text(" 0.42"), Text("10.40 "), Text(" 24.40 "),
      Text(" 10.05"), Text("N/A "), Text(" 10.25 "), Text(" 0.25 "), Number(2.5), Number(12.345),
      Text(" 87 "), Text(" 10.20"), Text("10.30 "), Text(" 12.50"), Text("8.75\r")}},
    {"ShortSectionNeverStartsOver",
     "short_section.htm",
     {Text("T:ABC"), Text("4:00 PM"), Text("0.42"), Text("10.40"), Text("24.40"), Text("10.05"),
      Text("0.20"), Text("10.25"), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
    {"SectionEndingBeforeTheExchangeLeavesTheSymbolBare",
     "symbol_only.htm",
     {Text("JKL"), Text("Mar 14"), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
      kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
    {"LowerCaseEndTagsLeaveNoCells",
     "lower_case_tags.htm",
     {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
      kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, QCanoePage, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QCanoeTest, AllocatesTheFieldNameRowAndOneQuoteRow) {
  Process(ReadFixture("full_quote.htm"));
  ASSERT_TRUE(gQuotes.IsArray());
  const SafeArray& table = gQuotes.AsArray();
  EXPECT_EQ(table.Bounds(), (std::vector<ArrayBound>{{1, 16}, {0, 2}}));
  const std::vector<std::string> names = {"Symbol",  "LastTraded",    "EarnPerSh", "DayHi",
                                          "PERatio", "DayLo",         "DivPerSh",  "Last",
                                          "Change",  "ChangePercent", "Volume",    "NumberTrades",
                                          "Bid",     "Ask",           "YearHi",    "YearLo"};
  for (std::int32_t field = 1; field <= 16; ++field) {
    EXPECT_EQ(table.At(field, 0).AsString(), names[field - 1]) << "field " << field;
  }
}

TEST_F(QCanoeTest, ReadsAQuoteSectionPastTheOld16BitLimit) {
  const std::string padding = "<!-- " + std::string(40000, 'x') + " -->\n";
  Process(padding + ReadFixture("full_quote.htm"));
  ASSERT_TRUE(gQuotes.IsArray());
  EXPECT_EQ(QuoteCell(1, 1).AsString(), "T:ABC");
  EXPECT_EQ(QuoteCell(16, 1).AsString(), "8.75");
}

TEST_F(QCanoeTest, RebuildsTheTableForEveryReply) {
  Process(ReadFixture("full_quote.htm"));
  Process(ReadFixture("not_available.htm"));
  EXPECT_TRUE(QuoteCell(2, 1).IsEmpty());
  EXPECT_TRUE(QuoteCell(11, 1).IsEmpty());
  EXPECT_TRUE(QuoteCell(15, 1).IsEmpty());
}

TEST_F(QCanoeTest, ReplacesTheReplyWithTheReducedSection) {
  std::string page = "<P>Current Quotes</B></TD>\n<TR><TD>\tXYZ</TD></TR>\n<TD>4:00 PM</TD><BR>";
  canoe_->ProcessQuotes(page);
  EXPECT_EQ(page, "\tXYZ\t4:00 PM\t");
}

struct NoQuoteCase {
  const char* name;
  const char* fixture;  // empty for an empty reply
};

void PrintTo(const NoQuoteCase& page, std::ostream* out) {
  *out << page.name;
}

class QCanoeNoQuotes : public QCanoeTest, public ::testing::WithParamInterface<NoQuoteCase> {};

TEST_P(QCanoeNoQuotes, LeavesTheTableNull) {
  const std::string fixture = GetParam().fixture;
  Process(fixture.empty() ? std::string() : ReadFixture(fixture));
  EXPECT_TRUE(gQuotes.IsNull()) << gQuotes.TypeName();
}

const NoQuoteCase kNoQuotePages[] = {
    {"EmptyReply", ""},
    {"NoUpperCaseHeading", "no_quotes.htm"},
    {"NoBreakAfterTheHeading", "no_break.htm"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, QCanoeNoQuotes, ::testing::ValuesIn(kNoQuotePages),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailingCase {
  const char* name;
  const char* fixture;
  ErrorKind kind;
  Row row;  // what stays in the row after the error
};

void PrintTo(const FailingCase& page, std::ostream* out) {
  *out << page.fixture;
}

class QCanoeFailure : public QCanoeTest, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(QCanoeFailure, StopsAtTheErrorKeepingEarlierCells) {
  try {
    Process(ReadFixture(GetParam().fixture));
    ADD_FAILURE() << "no error raised";
  } catch (const Error& error) {
    EXPECT_EQ(KindName(error.Kind()), KindName(GetParam().kind));
  }
  ExpectRow(GetParam().row);
}

const FailingCase kFailingPages[] = {
    {"ChangeThatIsNoNumber",
     "bad_change.htm",
     ErrorKind::kTypeMismatch,
     {Text("T:ABC"), Text("4:00 PM"), Text("0.42"), Text("10.40"), Text("24.40"), Text("10.05"),
      Text("0.20"), Text("10.25"), Text("0.25 (2.50%)"), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
      kEmpty, kEmpty}},
    {"VolumeThatIsNoNumber",
     "bad_volume.htm",
     ErrorKind::kTypeMismatch,
     {Text("T:ABC"), Text("4:00 PM"), Text("0.42"), Text("10.40"), Text("24.40"), Text("10.05"),
      Text("0.20"), Text("10.25"), Text("0.25"), Number(2.5), kEmpty, kEmpty, kEmpty, kEmpty,
      kEmpty, kEmpty}},
    {"PreviousCloseOfZero",
     "zero_close.htm",
     ErrorKind::kDivisionByZero,
     {Text("T:NEW"), Text("4:00 PM"), kEmpty, Text("0.30"), kEmpty, Text("0.20"), kEmpty,
      Text("0.25"), Text("0.25"), kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty}},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, QCanoeFailure, ::testing::ValuesIn(kFailingPages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvane
