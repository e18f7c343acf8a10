#include "util/text_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr std::size_t npos = std::string_view::npos;

struct FindCase {
  std::string text;
  std::string pattern;
  std::size_t from;
  std::size_t found;
};

const std::string kLong = std::string(20, 'a') + "b";  // long enough for the general search

TEST(TextSearch, FindsTheFirstOccurrenceFromTheStart) {
  const std::vector<FindCase> cases = {
      {"a+b+", "+", 0, 1},
      {"a+b+", "+", 2, 3},
      {"a+b+", "+", 4, npos},
      {"a+b+", "+", 9, npos},
      {"", "+", 0, npos},
      {"abc", "", 1, 1},
      {"abc", "", 3, 3},
      {"L1\r\nL2\r\n", "\r\n", 3, 6},
      {"xx" + kLong, kLong, 0, 2},
      {"xx" + kLong, kLong, 2, 2},
      {"xx" + kLong, kLong, 3, npos},
      {kLong.substr(1) + kLong, kLong, 0, 20},
      {std::string(40, 'a'), kLong, 0, npos},
      {kLong + kLong, kLong, 1, 21},
      {kLong, kLong, 0, 0},
      {kLong.substr(0, 20), kLong, 0, npos},
      {"abababababababababababx" + std::string("ababababababababababx"), "ababababababababababx", 0,
       2},
  };
  for (const FindCase& c : cases) {
    EXPECT_EQ(TextSearch(c.pattern).FindIn(c.text, c.from), c.found)
        << "text \"" << c.text << "\", pattern \"" << c.pattern << "\", from " << c.from;
  }
}

// Both searches must agree with the library's on texts and patterns full of
// partial matches: a two-letter alphabet makes many of them. Short patterns
// start with a byte scan and hand over to another search once their first
// byte keeps turning up without a match; long texts with the pattern planted
// late find it after that hand-over.
TEST(TextSearch, AgreesWithTheLibrarySearchOnEveryPatternLength) {
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> letter(0, 1);
  auto word = [&](std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
      text += letter(random) != 0 ? 'a' : 'b';
    return text;
  };
  for (int round = 0; round < 3000; ++round) {
    const std::string pattern = word(1 + static_cast<std::size_t>(round % 24));
    std::string text = word(round % 2 == 0 ? 200 : 3000);
    // Plant the pattern now and then so that matches are found as well.
    if (round % 3 == 0) {
      const std::size_t at = (static_cast<std::size_t>(round) * 7919) % (text.size() - 30);
      text.replace(at, pattern.size(), pattern);
    }
    const TextSearch search(pattern);
    for (std::size_t from :
         {std::size_t{0}, std::size_t{1}, std::size_t{57}, std::size_t{199}, text.size()}) {
      ASSERT_EQ(search.FindIn(text, from), std::string_view(text).find(pattern, from))
          << "text " << text << ", pattern " << pattern << ", from " << from;
    }
  }
}

// A pattern of repeated characters with a different last one is the worst
// case of a naive search; this must finish at once.
TEST(TextSearch, FindsAPatternOfRepeatedCharactersInOnePass) {
  const std::string pattern = std::string(100000, 'a') + "b";
  const std::string text = std::string(300000, 'a') + "b";
  EXPECT_EQ(TextSearch(pattern).FindIn(text, 0), 200000u);
  EXPECT_EQ(TextSearch(pattern).FindIn(std::string(300000, 'a'), 0), npos);
}

}  // namespace
}  // namespace korvane
