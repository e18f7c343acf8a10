// The quote table that every processor sizes through the same two steps,
// and the bound a reply puts on it.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "server/quote_table.h"
#include "server/shared_state.h"
#include "support/describe.h"
#include "support/raised_kind.h"
#include "support/warning_recorder.h"

namespace korvane {
namespace {

using testing_support::Describe;
using testing_support::WarningRecorder;

// A processor whose table has `fields` fields and gBatchSize rows, then
// is cut or grown to `rows` rows, as every processor ends.
class TableMaker : public QuoteProcessor {
 public:
  TableMaker(std::int32_t fields, std::int32_t rows) : rows_(rows) {
    for (std::int32_t field = 1; field <= fields; ++field)
      fieldList_ += "F" + std::to_string(field) + ";";
  }
  void ProcessQuotes(std::string&) override {
    SkipOnError([&] { PrepareQuoteTable(fieldList_, ";"); });
    SkipOnError([&] { ResizeRows(rows_); });
    // What a processor does after a refusal must not bring a table back.
    SkipOnError([&] { QuoteCell(1, 0) = Variant("written after"); });
  }
  void Prepare() { PrepareQuoteTable(fieldList_, ";"); }
  void Resize(std::int32_t rows) { ResizeRows(rows); }
  std::int32_t Rows() const { return mRowCount; }

 private:
  std::string fieldList_;
  std::int32_t rows_;
};

struct BoundCase {
  const char* name;
  std::size_t replyBytes;
  std::int32_t batchSize;
  std::int32_t fields;
  std::int32_t rows;  // after the resize
  bool kept;
};

TEST(QuoteTableBound, IsFourCellsPerByteOfTheReplyAndFourThousandMore) {
  EXPECT_EQ(QuoteCellLimit(0), 4096);
  EXPECT_EQ(QuoteCellLimit(10), 4136);
  EXPECT_EQ(QuoteCellLimit(std::numeric_limits<std::size_t>::max()),
            4 * std::int64_t{std::numeric_limits<std::int32_t>::max()} + 4096);
}

TEST(QuoteTableBound, KeepsATableUpToTheBoundAndRefusesOneCellMore) {
  // 4 × 1,000 + 4,096 = 8,096 = 16 fields × 506 rows (0..505).
  const std::vector<BoundCase> cases = {
      {"prepared at the bound", 1000, 505, 16, 505, true},
      {"grown to the bound", 1000, 10, 16, 505, true},
      {"cut back", 1000, 505, 16, 3, true},
      {"grown one row past", 1000, 10, 16, 506, false},
      // A whole batch is made ahead only as far as the bound allows; the
      // rows filled decide.
      {"batch past the bound, cut back", 1000, 100000, 16, 3, true},
      {"batch past the bound, grown past", 1000, 100000, 16, 506, false},
      {"names alone past the bound", 0, 0, 4097, 0, false},
      {"four more reply bytes", 1004, 10, 16, 506, true},
      {"no reply at all", 0, 0, 4096, 0, true},
      {"no reply at all, one row", 0, 0, 4096, 1, false},
      {"no fields", 0, 10, 0, 100, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    gBatchSize = c.batchSize;
    gQuotes = Variant::Null();
    WarningRecorder warnings;
    TableMaker maker(c.fields, c.rows);
    std::string reply(c.replyBytes, 'x');
    ProcessReply(maker, reply);
    if (c.kept) {
      ASSERT_TRUE(gQuotes.IsArray()) << Describe(gQuotes);
      EXPECT_EQ(gQuotes.AsArray().UpperBound(1), c.fields);
      EXPECT_EQ(gQuotes.AsArray().UpperBound(2), c.rows);
      EXPECT_TRUE(warnings.messages().empty());
    } else {
      EXPECT_TRUE(gQuotes.IsNull()) << Describe(gQuotes);
      EXPECT_EQ(warnings.messages().size(), 1u);
    }
  }
}

TEST(QuoteTableBound, AppliesToEachReplyOnItsOwn) {
  ResetSharedState();
  gBatchSize = 1000;
  TableMaker maker(8, 1000);
  std::string small(10, 'x');
  std::string large(4000, 'x');
  WarningRecorder warnings;
  gQuotes = Variant::Null();
  ProcessReply(maker, small);
  EXPECT_TRUE(gQuotes.IsNull());
  gQuotes = Variant::Null();
  ProcessReply(maker, large);
  ASSERT_TRUE(gQuotes.IsArray());
  EXPECT_EQ(gQuotes.AsArray().UpperBound(2), 1000);
  EXPECT_EQ(warnings.messages().size(), 1u);
}

// Outside a reply only the 32-bit range bounds the table, and a resize that
// fails changes neither the table nor the row count.
TEST(ResizeRows, RaisesOverflowAtTheLastRowAndChangesNothing) {
  ResetSharedState();
  gBatchSize = 2;
  TableMaker maker(3, 0);
  maker.Prepare();
  EXPECT_EQ(KindRaisedBy([&] { maker.Resize(std::numeric_limits<std::int32_t>::max()); }),
            ErrorKind::kOverflow);
  EXPECT_EQ(KindRaisedBy([&] { maker.Resize(-1); }), ErrorKind::kOverflow);
  EXPECT_EQ(maker.Rows(), 2);
  ASSERT_TRUE(gQuotes.IsArray());
  EXPECT_EQ(gQuotes.AsArray().UpperBound(2), 2);
  EXPECT_EQ(gQuotes.AsArray().At(3, 0), Variant("F3"));
}

}  // namespace
}  // namespace korvane
