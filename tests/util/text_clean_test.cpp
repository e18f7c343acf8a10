#include "util/text_clean.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "support/raised_kind.h"

namespace korvane {
namespace {

struct ReplaceCase {
  std::string text;
  std::string find;
  std::string replacement;
  Pos start;
  std::string result;
  Pos count;
};

void ExpectReplaceCases(const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\", find \"" + c.find + "\", start " +
                 std::to_string(c.start));
    std::string text = c.text;
    EXPECT_EQ(ReplaceAll(text, c.find, c.replacement, c.start), c.count);
    EXPECT_EQ(text, c.result);
  }
}

TEST(ReplaceAll, LeavesATextWithoutTheFindTextAsItWas) {
  ExpectReplaceCases({
      {"<TD>ABC<TD>", "</TD>", "\t", 1, "<TD>ABC<TD>", 0},
      {"", "a", "b", 1, "", 0},
      {"</TD", "</TD>", "\t", 1, "</TD", 0},
      {"ABC", "abc", "x", 1, "ABC", 0},
  });
}

TEST(ReplaceAll, NeverSearchesAReplacementAgain) {
  ExpectReplaceCases({
      {"aba", "a", "aa", 1, "aabaa", 2},
      {"ab", "ab", "abab", 1, "abab", 1},
      {"xx", "x", "xx", 1, "xxxx", 2},
  });
}

TEST(ReplaceAll, TakesMatchesFromLeftToRightWithoutOverlap) {
  ExpectReplaceCases({
      {"aaaa", "aa", "b", 1, "bb", 2},
      {"aaa", "aa", "b", 1, "ba", 1},
      {"a\nb\n", "\n", "", 1, "ab", 2},
      {"</TD></TD>", "</TD>", "\t", 1, "\t\t", 2},
  });
}

TEST(ReplaceAll, KeepsTheCharactersBeforeTheStartPosition) {
  ExpectReplaceCases({
      {"a.a.a.a.a", "a", "b", 5, "a.a.b.b.b", 3},
      {"aaaaaa", "a", "b", 5, "aaaabb", 2},
      {"ababab", "ab", "X", 5, "ababX", 1},
      {"12:3012:30", "12:30", "x", 7, "12:3012:30", 0},
      {"12:3012:30", "12:30", "x", 6, "12:30x", 1},
  });
}

TEST(ReplaceAll, ReplacesNothingFromAStartPastTheEnd) {
  ExpectReplaceCases({
      {"abca", "a", "x", 4, "abcx", 1},
      {"abca", "a", "x", 5, "abca", 0},
      {"abca", "a", "x", 100, "abca", 0},
  });
}

TEST(ReplaceAll, ReplacesMultiByteCharactersWhole) {
  ExpectReplaceCases({
      {"\xC3\xA9-\xC3\xA9", "\xC3\xA9", "e", 1, "e-e", 2},
      {"1\xE2\x82\xAC", "\xE2\x82\xAC", " EUR", 1, "1 EUR", 1},
  });
}

TEST(ReplaceAll, FindsALongFindTextOfRepeatedCharacters) {
  const std::string find = std::string(20, 'a') + "b";
  ExpectReplaceCases({
      {std::string(30, 'a') + "b" + std::string(19, 'a') + "b", find, "X", 1,
       std::string(10, 'a') + "X" + std::string(19, 'a') + "b", 1},
      {find + find + "a", find, "", 1, "a", 2},
      {std::string(1, 'x') + find.substr(1) + find, find, "-", 1,
       std::string(1, 'x') + find.substr(1) + "-", 1},
  });
}

TEST(ReplaceAll, WorksPastTheOld16BitLimit) {
  std::string text = std::string(40000, 'a') + "</TD>";
  EXPECT_EQ(ReplaceAll(text, "</TD>", "\t", 40000), 1);
  EXPECT_EQ(text, std::string(40000, 'a') + "\t");
}

TEST(ReplaceAll, RunsTheCanoeCleaningSequence) {
  struct Step {
    std::string find;
    std::string replacement;
    Pos count;
    std::string result;
  };
  const std::vector<Step> steps = {
      {"\n", "", 3, "<TR><TD>ABC</TD>\t<TD>1.5</TD></TR>"},
      {"\t", "", 1, "<TR><TD>ABC</TD><TD>1.5</TD></TR>"},
      {"</TD>", "\t", 2, "<TR><TD>ABC\t<TD>1.5\t</TR>"},
  };
  std::string text = "<TR>\n<TD>ABC</TD>\t<TD>1.5</TD>\n</TR>\n";
  for (const Step& step : steps) {
    SCOPED_TRACE("find \"" + step.find + "\"");
    EXPECT_EQ(ReplaceAll(text, step.find, step.replacement, 1), step.count);
    EXPECT_EQ(text, step.result);
  }
}

TEST(ReplaceAll, RejectsAStartBelowOneAndLeavesTheText) {
  for (Pos start : {0, -1, std::numeric_limits<Pos>::min()}) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::string text = "aba";
    EXPECT_EQ(KindRaisedBy([&] { ReplaceAll(text, "a", "x", start); }),
              ErrorKind::kInvalidArgument);
    EXPECT_EQ(text, "aba");
  }
}

struct StripCase {
  std::string text;
  std::string result;
};

void ExpectStripCases(const std::vector<StripCase>& cases) {
  for (const StripCase& c : cases) {
    std::string text = c.text;
    StripTags(text);
    EXPECT_EQ(text, c.result) << "input \"" << c.text << "\"";
  }
}

TEST(StripTags, RemovesEveryTag) {
  ExpectStripCases({
      {"Current <B>Quotes</B>", "Current Quotes"},
      {"<a>x<b>y", "xy"},
      {"<TD>1.5</TD><TD>2</TD>", "1.52"},
      {"a<\xC3\xA9>b\xE2\x82\xAC", "ab\xE2\x82\xAC"},
  });
}

TEST(StripTags, EndsANestedTagAtTheFirstClosingBracket) {
  ExpectStripCases({
      {"<a<b>c>", "c>"},
      {"<<>>", ">"},
      {"x<a<b<c>y", "xy"},
  });
}

TEST(StripTags, LeavesAnUnclosedOpeningBracket) {
  ExpectStripCases({
      {"a<b", "a<b"},
      {"<", "<"},
      {"x<a>y<b", "xy<b"},
      {"<a>b<", "b<"},
  });
}

TEST(StripTags, LeavesATextWithoutBrackets) {
  ExpectStripCases({
      {"", ""},
      {"ABC 1.5", "ABC 1.5"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
  });
}

TEST(StripTags, EmptiesATextThatIsOneTag) {
  ExpectStripCases({
      {"<TD>", ""},
      {"<>", ""},
      {"<a href=\"x\">", ""},
  });
}

TEST(StripTags, KeepsAClosingBracketOutsideATag) {
  ExpectStripCases({
      {"a>b", "a>b"},
      {"a>b<c>d", "a>bd"},
      {">>", ">>"},
      {"<a>b>c", "b>c"},
      {"><><><", "><"},
  });
}

// Long pages must take one pass: each of these would take quadratic time
// if a removal restarted its search from the start of the text.
TEST(StripTags, HandlesLongTextsInOnePass) {
  std::string unclosed(200000, '<');
  StripTags(unclosed);
  EXPECT_EQ(unclosed, std::string(200000, '<'));

  std::string tags;
  for (int i = 0; i < 100000; ++i)
    tags += "<>x";
  StripTags(tags);
  EXPECT_EQ(tags, std::string(100000, 'x'));

  std::string stray;
  for (int i = 0; i < 100000; ++i)
    stray += "><";
  StripTags(stray);
  EXPECT_EQ(stray, "><");
}

struct DropCase {
  std::string text;
  std::string result;
};

TEST(DropFirstAndLast, RemovesTheFirstAndLastCharacter) {
  const std::vector<DropCase> cases = {
      {"\"ABC.TO\"", "ABC.TO"},
      {"\"\"", ""},
      {"xy", ""},
      {"\"\xC3\xA9\"", "\xC3\xA9"},
      {"\xC2\xAB"
       "ABC\xC2\xBB",
       "ABC"},
      {"\xE2\x80\x9C"
       "AB\xE2\x80\x9D",
       "AB"},
      {"\xF0\x9F\x98\x80"
       "AB\xF0\x9F\x98\x80",
       "AB"},
      {"\xC3\xA9\xE2\x82\xAC", ""},
      {"\"\xE2\x82\xAC"
       "\xE2\x82\xAC\"",
       "\xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const DropCase& c : cases) {
    EXPECT_EQ(DropFirstAndLast(c.text), c.result) << "input \"" << c.text << "\"";
  }
}

TEST(DropFirstAndLast, TakesAMalformedByteAsOneCharacter) {
  const std::vector<DropCase> cases = {
      {"\"AB\xC3", "AB"},
      {"\"AB\xA9", "AB"},
      {"\xC3\"AB\"", "\"AB"},
      {"\xE2\x82"
       "AB\"",
       "\x82"
       "AB"},
      {"\"A\xC3\xA9\xA9", "A\xC3\xA9"},
      {"\"AB\xF0\x9F\x98", "AB\xF0\x9F"},
  };
  for (const DropCase& c : cases) {
    EXPECT_EQ(DropFirstAndLast(c.text), c.result) << "input \"" << c.text << "\"";
  }
}

TEST(DropFirstAndLast, RejectsATextOfFewerThanTwoCharacters) {
  for (const std::string text : {"", "\"", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(KindRaisedBy([&] { DropFirstAndLast(text); }), ErrorKind::kInvalidArgument)
        << "input \"" << text << "\"";
  }
}

struct SequenceCase {
  std::string text;
  std::size_t at;
  std::size_t length;
};

TEST(Utf8SequenceLength, MeasuresWellFormedSequences) {
  const std::vector<SequenceCase> cases = {
      {"A", 0, 1},
      {"\xC3\xA9", 0, 2},
      {"\xE2\x82\xAC", 0, 3},
      {"\xF0\x9F\x98\x80", 0, 4},
      {"x\xE2\x82\xAC", 1, 3},
      {"\xE0\xA0\x80", 0, 3},
      {"\xED\x9F\xBF", 0, 3},
      {"\xF4\x8F\xBF\xBF", 0, 4},
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.text, c.at), c.length) << "input \"" << c.text << "\"";
  }
}

TEST(Utf8SequenceLength, GivesOneForAByteThatStartsNoSequence) {
  const std::vector<SequenceCase> cases = {
      {"\xA9", 0, 1},              // stray continuation
      {"\xC3", 0, 1},              // truncated at the end
      {"\xC3p", 0, 1},             // lead followed by ASCII
      {"\xE2\x82", 0, 1},          // truncated three-byte sequence
      {"\xE2\x82p", 0, 1},         // third byte missing
      {"\xF0\x9F\x98p", 0, 1},     // fourth byte missing
      {"\xC0\x80", 0, 1},          // overlong
      {"\xE0\x80\x80", 0, 1},      // overlong
      {"\xF0\x80\x80\x80", 0, 1},  // overlong
      {"\xED\xA0\x80", 0, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0, 1},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1},
      {"\xFF", 0, 1},
  };
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(Utf8SequenceLength(c.text, c.at), c.length) << "input \"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

TEST(CutAtCharacter, KeepsWholeCharactersWithinTheBytes) {
  const std::vector<std::tuple<std::string, std::size_t, std::string>> cases = {
      {"abc", 5, "abc"},
      {"abc", 3, "abc"},
      {"abc", 2, "ab"},
      {"abc", 0, ""},
      {"a\xC3\xA9z", 2, "a"},  // é is two bytes: not split
      {"a\xC3\xA9z", 3, "a\xC3\xA9"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 4, "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80x", 3, ""},
      {"", 3, ""},
  };
  for (const auto& [text, bytes, cut] : cases)
    EXPECT_EQ(CutAtCharacter(text, bytes), cut) << text << " " << bytes;
}

}  // namespace
}  // namespace korvane
