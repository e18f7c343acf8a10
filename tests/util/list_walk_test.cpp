#include "util/list_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raised_kind.h"

namespace korvane {
namespace {

struct Step {
  std::string token;
  Pos position;
};

// Walks `text` with `steps.size()` calls and compares every result.
void ExpectWalk(const std::string& text, const std::string& separator,
                const std::vector<Step>& steps) {
  Pos position = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("call " + std::to_string(i + 1));
    EXPECT_EQ(NextToken(text, position, separator), steps[i].token);
    EXPECT_EQ(position, steps[i].position);
  }
}

TEST(NextToken, WalksAListEndedByItsSeparator) {
  ExpectWalk("A+B+", "+", {{"A", 2}, {"B", 4}, {"", 0}});
}

TEST(NextToken, NeverReturnsTextAfterTheLastSeparator) {
  ExpectWalk("A+B", "+", {{"A", 2}, {"", 0}});
}

TEST(NextToken, ReturnsEmptyTokensAndRestartsAfterTheEnd) {
  ExpectWalk("++A+", "+", {{"", 1}, {"", 2}, {"A", 4}, {"", 0}, {"", 1}});
}

TEST(NextToken, LeavesTheSecondCharacterOfATwoCharacterSeparator) {
  ExpectWalk("L1\r\nL2\r\n", "\r\n", {{"L1", 3}, {"\nL2", 7}, {"", 0}});
}

TEST(NextToken, RejectsANegativePosition) {
  Pos position = -1;
  EXPECT_EQ(KindRaisedBy([&] { NextToken("A+", position, "+"); }), ErrorKind::kInvalidArgument);
  EXPECT_EQ(position, -1);
}

TEST(NextToken, RaisesOverflowAtTheLargestPosition) {
  Pos position = std::numeric_limits<Pos>::max();
  EXPECT_EQ(KindRaisedBy([&] { NextToken("A+", position, "+"); }), ErrorKind::kOverflow);
  EXPECT_EQ(position, std::numeric_limits<Pos>::max());
}

TEST(NextToken, EndsAtAPositionPastTheText) {
  for (Pos start : {2, 3, 100}) {
    Pos position = start;
    EXPECT_EQ(NextToken("A+", position, "+"), "");
    EXPECT_EQ(position, 0) << "start " << start;
  }
}

TEST(NextToken, WalksAListWithALongSeparator) {
  const std::string separator = "<!-- end of row -->\r\n";
  ExpectWalk(
      "A" + separator + "B" + separator, separator,
      {{"A", 2}, {separator.substr(1) + "B", 2 + static_cast<Pos>(separator.size()) + 1}, {"", 0}});
}

TEST(NextToken, ReadsPastTheOld16BitLimit) {
  const std::string text = std::string(40000, 'x') + "+y+";
  Pos position = 0;
  EXPECT_EQ(NextToken(text, position, "+").size(), 40000u);
  EXPECT_EQ(position, 40001);
  EXPECT_EQ(NextToken(text, position, "+"), "y");
}

struct CountCase {
  std::string text;
  std::string separator;
  Pos count;
};

TEST(CountOccurrences, CountsWithoutOverlap) {
  const std::vector<CountCase> cases = {
      {"", ";", 0},
      {";;;", ";", 3},
      {"a;b;", ";", 2},
      {"aaaa", "aa", 2},
      {"aaa", "aa", 1},
      {"abc", ";", 0},
      {"<!-- row --><!-- row --><!-- row -->x", "<!-- row --><!-- row -->", 1},
      {"</TD></TD></TD>", "</TD></TD>", 1},
      {"Symbol;Last;Bid;Ask;Change;ChangePercent;Volume;LastTraded;Open;DayHi;DayLo;YearHi;"
       "YearLo;DivPerSh;EarnPerSh;PERatio;DivYield;BidSize;AskSize;NumberTrades;DollarVolume;",
       ";", 21},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(CountOccurrences(c.text, c.separator), c.count) << c.text << " / " << c.separator;
  }
}

}  // namespace
}  // namespace korvane
