#include "support/quote_table.h"

#include <utility>

#include "server/quote_table.h"
#include "server/shared_state.h"
#include "support/describe.h"

namespace korvane {

void PrintTo(const Variant& cell, std::ostream* out) {
  *out << testing_support::Describe(cell);
}

}  // namespace korvane

namespace korvane::testing_support {
namespace {

bool SameCell(const Variant& actual, const Variant& expected) {
  if (actual.Type() == kVtDouble && expected.Type() == kVtDouble) {
    return ::testing::internal::Double(actual.AsDouble())
        .AlmostEquals(::testing::internal::Double(expected.AsDouble()));
  }
  return actual == expected;
}

class RowMatcher : public ::testing::MatcherInterface<const std::vector<Variant>&> {
 public:
  explicit RowMatcher(std::vector<Variant> cells) : cells_(std::move(cells)) {}

  bool MatchAndExplain(const std::vector<Variant>& row,
                       ::testing::MatchResultListener* listener) const override {
    if (row.size() < cells_.size()) {
      *listener << "has " << row.size() << " fields";
      return false;
    }
    bool matches = true;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const Variant expected = i < cells_.size() ? cells_[i] : Variant();
      if (SameCell(row[i], expected)) continue;
      *listener << (matches ? "" : "; ") << "field " << i + 1 << " is " << Describe(row[i])
                << ", expected " << Describe(expected);
      matches = false;
    }
    return matches;
  }

  void DescribeTo(std::ostream* out) const override {
    *out << "a row of";
    for (const Variant& cell : cells_)
      *out << " [" << Describe(cell) << "]";
    *out << ", then Empty fields";
  }

 private:
  std::vector<Variant> cells_;
};

}  // namespace

Variant Text(std::string text) {
  return Variant(std::move(text));
}
Variant Dbl(double number) {
  return Variant(number);
}
Variant Sgl(float number) {
  return Variant(number);
}
Variant Null() {
  return Variant::Null();
}
Variant Empty() {
  return Variant();
}

void ProcessOneReply(IProcessing& processor, std::string reply) {
  gQuotes = Variant::Null();
  ProcessReply(processor, reply);
}

std::vector<Variant> QuoteRow(std::int32_t row) {
  if (!gQuotes.IsArray()) {
    ADD_FAILURE() << "no quote table but " << Describe(gQuotes);
    return {};
  }
  const SafeArray& table = gQuotes.AsArray();
  if (row < table.LowerBound(2) || row > table.UpperBound(2)) {
    ADD_FAILURE() << "no row " << row << " in a table of rows 0 to " << table.UpperBound(2);
    return {};
  }
  std::vector<Variant> cells;
  for (std::int32_t field = table.LowerBound(1); field <= table.UpperBound(1); ++field)
    cells.push_back(table.At(field, row));
  return cells;
}

::testing::Matcher<const std::vector<Variant>&> RowIs(std::vector<Variant> cells) {
  return ::testing::MakeMatcher(new RowMatcher(std::move(cells)));
}

}  // namespace korvane::testing_support
