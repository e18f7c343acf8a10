#include "util/error.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/raised_kind.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

struct KindCase {
  ErrorKind kind;
  std::string name;
};

TEST(KindName, NamesEveryKindAsTheBusSpellsIt) {
  const std::vector<KindCase> cases = {
      {ErrorKind::kOverflow, "Overflow"},
      {ErrorKind::kDivisionByZero, "DivisionByZero"},
      {ErrorKind::kSubscriptOutOfRange, "SubscriptOutOfRange"},
      {ErrorKind::kInvalidUseOfNull, "InvalidUseOfNull"},
      {ErrorKind::kTypeMismatch, "TypeMismatch"},
      {ErrorKind::kInvalidArgument, "InvalidArgument"},
      {ErrorKind::kArithmetic, "Arithmetic"},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(KindName(c.kind), c.name) << "kind " << static_cast<int>(c.kind);
  }
}

TEST(KindText, TellsEveryKindInWords) {
  const std::vector<KindCase> cases = {
      {ErrorKind::kOverflow, "Overflow"},
      {ErrorKind::kDivisionByZero, "Division by zero"},
      {ErrorKind::kSubscriptOutOfRange, "Subscript out of range"},
      {ErrorKind::kInvalidUseOfNull, "Invalid use of Null"},
      {ErrorKind::kTypeMismatch, "Type mismatch"},
      {ErrorKind::kInvalidArgument, "Invalid procedure call or argument"},
      {ErrorKind::kArithmetic, "Arithmetic error"},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(KindText(c.kind), c.name) << "kind " << static_cast<int>(c.kind);
  }
}

// The message an Error of `raise` carries; fails the test when none is raised.
template <typename Call>
std::string MessageRaisedBy(Call&& raise) {
  try {
    raise();
  } catch (const Error& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error raised";
  return {};
}

TEST(Raise, ThrowsAnErrorOfTheKindWithTheKindsText) {
  EXPECT_EQ(KindRaisedBy([] { Raise(ErrorKind::kTypeMismatch); }), ErrorKind::kTypeMismatch);
  EXPECT_EQ(MessageRaisedBy([] { Raise(ErrorKind::kTypeMismatch); }), "Type mismatch");
}

TEST(Raise, PutsWhatFailedAfterTheKindsText) {
  EXPECT_EQ(MessageRaisedBy([] { Raise(ErrorKind::kOverflow, "a count past 2147483647"); }),
            "Overflow: a count past 2147483647");
}

TEST(QuoteForMessage, QuotesAShortTextWhole) {
  EXPECT_EQ(QuoteForMessage("12-3/0"), "\"12-3/0\"");
  EXPECT_EQ(QuoteForMessage(""), "\"\"");
}

TEST(QuoteForMessage, CutsALongTextWithoutSplittingACharacter) {
  EXPECT_EQ(QuoteForMessage(std::string(100, 'x')), "\"" + std::string(40, 'x') + "...\"");
  // "é" is two bytes; the cut would fall between them.
  const std::string text = std::string(39, 'x') + "\xC3\xA9" + std::string(10, 'y');
  EXPECT_EQ(QuoteForMessage(text), "\"" + std::string(39, 'x') + "...\"");
}

TEST(ToPos, KeepsEveryValueOfThe32BitRange) {
  const std::size_t largest = std::numeric_limits<Pos>::max();
  EXPECT_EQ(ToPos(0), 0);
  EXPECT_EQ(ToPos(32768), 32768);
  EXPECT_EQ(ToPos(largest), std::numeric_limits<Pos>::max());
}

TEST(ToPos, RaisesOverflowPastThe32BitRange) {
  const std::size_t largest = std::numeric_limits<Pos>::max();
  for (std::size_t value :
       {largest + 1, std::size_t{1} << 32, std::numeric_limits<std::size_t>::max()}) {
    EXPECT_EQ(KindRaisedBy([&] { ToPos(value); }), ErrorKind::kOverflow) << value;
  }
}

TEST(SkipOnError, AbandonsAFailingStepAndGoesOn) {
  std::vector<int> done;
  for (int step = 1; step <= 3; ++step) {
    SkipOnError([&] {
      if (step == 2) Raise(ErrorKind::kOverflow);
      done.push_back(step);
    });
  }
  EXPECT_EQ(done, (std::vector<int>{1, 3}));
}

std::vector<std::string> reported;

void RecordSwallowed(const Error& error) {
  reported.push_back(std::string(KindName(error.Kind())) + " " + error.what());
}

TEST(SkipOnError, ReportsEverySwallowedErrorToTheHook) {
  reported.clear();
  SetSwallowedErrorHook(RecordSwallowed);
  SkipOnError([] { Raise(ErrorKind::kOverflow, "a count"); });
  SkipOnError([] {});
  SkipOnError([] { Raise(ErrorKind::kTypeMismatch); });
  SetSwallowedErrorHook(nullptr);
  SkipOnError([] { Raise(ErrorKind::kOverflow); });
  EXPECT_EQ(reported,
            (std::vector<std::string>{"Overflow Overflow: a count", "TypeMismatch Type mismatch"}));
}

// The processors set a cell's fallback first and overwrite it in a step that
// may fail; some compilers dropped that first store as dead (see
// cmake/KorvaneCompilerChecks.cmake), leaving garbage behind a failed step.
TEST(SkipOnError, AValueSetBeforeAFailingStepIsKept) {
  for (const std::string_view field : {std::string_view("x"), std::string_view()}) {
    std::string_view text = "fallback";
    SkipOnError([&] { text = DropFirstAndLast(field); });
    EXPECT_EQ(text, "fallback");

    std::optional<std::string_view> inner = "fallback";
    SkipOnError([&] { inner = DropFirstAndLast(field); });
    EXPECT_EQ(inner, "fallback");
  }
}

TEST(SkipOnError, LetsAnyOtherExceptionThrough) {
  EXPECT_THROW(SkipOnError([] { throw std::logic_error("bug"); }), std::logic_error);
}

}  // namespace
}  // namespace korvane
