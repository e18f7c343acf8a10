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

struct WalkCase {
  std::string text;
  std::string separator;
  Pos start;
};

// A ListWalk gives what NextToken gives at every step, including restarts
// from a position it did not hand out.
TEST(ListWalk, GivesWhatNextTokenGives) {
  const std::string longSeparator = "<!-- end of row -->\r\n";
  const std::vector<WalkCase> cases = {
      {"A+B+", "+", 0},
      {"A+B", "+", 0},
      {"++A+", "+", 0},
      {"L1\r\nL2\r\n", "\r\n", 0},
      {"aaaaaa", "aa", 0},
      {"abababab", "abab", 0},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", std::string(17, 'a'), 0},
      {"A" + longSeparator + "B" + longSeparator, longSeparator, 0},
      {"A+B+", "+", 2},
      {"A+", "+", 3},
      {"abc", "", 0},
      {"", "+", 0},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.separator);
    ListWalk walk(c.text, c.separator);
    Pos walked = c.start;
    Pos expected = c.start;
    for (int call = 0; call < 50; ++call) {
      const std::string_view token = walk.Next(walked);
      EXPECT_EQ(token, NextToken(c.text, expected, c.separator)) << "call " << call;
      ASSERT_EQ(walked, expected) << "call " << call;
      if (expected == 0 && call > 0) break;
    }
  }
}

TEST(ListWalk, TakesUpAPositionItDidNotGive) {
  ListWalk walk("A+B+C+", "+");
  Pos position = 0;
  EXPECT_EQ(walk.Next(position), "A");
  position = 4;
  EXPECT_EQ(walk.Next(position), "C");
  EXPECT_EQ(position, 6);
  position = 2;
  EXPECT_EQ(walk.Next(position), "B");
  EXPECT_EQ(position, 4);
}

// Every character starts a separator, the case where searching afresh from
// each position reads the whole separator every time: the walk still
// compares a bounded number of characters per character of the text.
TEST(ListWalk, StaysLinearWithALongSelfOverlappingSeparator) {
  const std::string text(200000, 'a');
  const std::string separator(50000, 'a');
  ListWalk walk(text, separator);
  Pos position = 0;
  std::size_t tokens = 0;
  for (walk.Next(position); position != 0; walk.Next(position))
    ++tokens;
  EXPECT_EQ(tokens, text.size() - separator.size() + 1);
  EXPECT_LE(walk.Steps(), 2 * (text.size() + separator.size()));
}

TEST(ListWalk, RejectsWhatNextTokenRejects) {
  ListWalk walk("A+", "+");
  Pos negative = -1;
  EXPECT_EQ(KindRaisedBy([&] { walk.Next(negative); }), ErrorKind::kInvalidArgument);
  Pos largest = std::numeric_limits<Pos>::max();
  EXPECT_EQ(KindRaisedBy([&] { walk.Next(largest); }), ErrorKind::kOverflow);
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
