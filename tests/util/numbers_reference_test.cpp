// Number reading reads in place with from_chars. These tests hold it to the
// reading it replaced, which gathered the number into a string and handed it
// to strtod in the C locale: every text must give the same bits (the sign of
// a zero included) and the same error.

#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "util/ascii.h"
#include "util/error.h"
#include "util/numbers.h"

namespace korvane {
namespace {

bool IsIgnored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

std::string ReferenceNumberText(std::string_view text) {
  std::string number;
  std::size_t i = 0;
  auto take = [&] { number += text[i++]; };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) take();
  bool digits = false;
  while (i < text.size() && IsAsciiDigit(text[i]))
    take(), digits = true;
  if (i < text.size() && text[i] == '.') {
    take();
    while (i < text.size() && IsAsciiDigit(text[i]))
      take(), digits = true;
  }
  if (!digits) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsAsciiDigit(text[j])) {
      number += 'E';
      number.append(text.substr(i + 1, j - i - 1));
      while (j < text.size() && IsAsciiDigit(text[j]))
        number += text[j++];
    }
  }
  return number;
}

// The reading as it was: blanks removed, the number gathered, strtod.
double ReferenceUnchecked(std::string_view text) {
  std::string compact;
  for (char c : text)
    if (!IsIgnored(c)) compact += c;
  const std::string number = ReferenceNumberText(compact);
  if (number.empty()) return 0.0;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(number.c_str(), nullptr, cLocale);
}

std::optional<double> ReferenceLeadingNumber(std::string_view text) {
  const double value = ReferenceUnchecked(text);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

std::optional<double> NewLeadingNumber(std::string_view text) {
  try {
    return LeadingNumber(text);
  } catch (const Error& error) {
    EXPECT_EQ(error.Kind(), ErrorKind::kOverflow) << text;
    return std::nullopt;
  }
}

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

void ExpectSameReading(std::string_view text) {
  const std::optional<double> expected = ReferenceLeadingNumber(text);
  const std::optional<double> actual = NewLeadingNumber(text);
  ASSERT_EQ(expected.has_value(), actual.has_value()) << "text '" << text << "'";
  if (expected) {
    ASSERT_EQ(Bits(*expected), Bits(*actual))
        << "text '" << text << "': " << *expected << " against " << *actual;
  }
}

TEST(NumberReadingTest, ReadsEveryListedTextAsTheStrtodReadingDid) {
  const char* texts[] = {
      "",
      "0",
      "-0",
      "+0",
      "-0.00",
      "0.000",
      ".5",
      "5.",
      ".",
      "-.",
      "+",
      "-",
      "+-1",
      "12abc",
      "abc",
      "-0.25",
      "1 2",
      " 1\t2\n3 ",
      "1\r2",
      "1,234",
      "12-3/8",
      "1e5",
      "1E5",
      "1d5",
      "1D5",
      "1e",
      "1e+",
      "1e-",
      "1e+5",
      "1D-5",
      "1 e 5",
      "1 d - 5",
      "1.5e",
      "1.5ex",
      ".e5",
      "e5",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "4e-320",
      "2.5e-324",
      "1D308",
      "1.8e308",
      "1.7976931348623157e308",
      "2.2250738585072011e-308",
      "0x1A",
      "inf",
      "nan",
      "Infinity",
      "1..2",
      "1.2.3",
      "00012.50",
      "104200",
      "+1.02%",
      "\"+1.02%\"",
      "N/A",
      "12.25",
      "0.125",
      "9999999999999999999999",
      "0.1000000000000000055511151231257827021181583404541015625",
      "123456789012345678901234567890e-30",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
  };
  for (const char* text : texts)
    ExpectSameReading(text);
}

TEST(NumberReadingTest, LongNumbersReadAsBefore) {
  ExpectSameReading(std::string(100, '9'));
  ExpectSameReading("0." + std::string(400, '0') + "1e400");
  ExpectSameReading("1" + std::string(70, ' ') + ".5");
  ExpectSameReading(std::string(200, '1') + "e-190");
}

// Texts drawn from the characters that matter to the reading, many times
// over, so that every path through it is met.
TEST(NumberReadingTest, ReadsRandomTextsAsTheStrtodReadingDid) {
  constexpr char kAlphabet[] = "0123456789012345678901234567890123456789.+-eEdD \t\n\rx,/";
  std::mt19937 random(12);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n)
      text += kAlphabet[pick(random)];
    ExpectSameReading(text);
    if (HasFailure()) return;
  }
}

// Prices as the sites write them, each with a fraction part.
TEST(NumberReadingTest, ReadsRandomPricesAsTheStrtodReadingDid) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> whole(0, 99999);
  std::uniform_int_distribution<int> cents(0, 9999);
  for (int i = 0; i < 100000; ++i) {
    const std::string text = std::to_string(whole(random)) + "." + std::to_string(cents(random));
    ExpectSameReading(text);
    ExpectSameReading("-" + text);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace korvane
