#include "util/error.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/raised_kind.h"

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

TEST(Raise, ThrowsAnErrorOfTheKindWithTheMessage) {
  try {
    Raise(ErrorKind::kTypeMismatch, "Type mismatch");
    FAIL() << "no error raised";
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kTypeMismatch);
    EXPECT_STREQ(error.what(), "Type mismatch");
  }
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
      if (step == 2) Raise(ErrorKind::kOverflow, "Overflow");
      done.push_back(step);
    });
  }
  EXPECT_EQ(done, (std::vector<int>{1, 3}));
}

TEST(SkipOnError, LetsAnyOtherExceptionThrough) {
  EXPECT_THROW(SkipOnError([] { throw std::logic_error("bug"); }), std::logic_error);
}

}  // namespace
}  // namespace korvane
