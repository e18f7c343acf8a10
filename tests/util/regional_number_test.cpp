#include "util/regional_number.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/raised_kind.h"

namespace korvane {
namespace {

struct NumberCase {
  std::string text;
  double value;
};

TEST(ReadRegionalNumber, ReadsNumbersOfTheFixedFormat) {
  const std::vector<NumberCase> cases = {
      {"0", 0.0},
      {"10.25", 10.25},
      {"-0.50", -0.5},
      {"+1.5", 1.5},
      {".5", 0.5},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"007", 7.0},
      {"12,345", 12345.0},
      {"1,234,567.5", 1234567.5},
      {"-12,345.25", -12345.25},
      {"1,2", 12.0},  // group sizes are not checked
      {"12,34,5", 12345.0},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(ReadRegionalNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ReadRegionalNumber, IgnoresBlanksAroundTheNumber) {
  const std::vector<NumberCase> cases = {
      {" 0.25 ", 0.25}, {"\r0.25\r", 0.25},    {"\t 7 \n", 7.0},
      {"  -3  ", -3.0}, {" 12,345 ", 12345.0},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(ReadRegionalNumber(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ReadRegionalNumber, ReadsAnEmptyOrBlankTextAsZero) {
  for (const std::string text : {"", " ", "\r\n\t "}) {
    EXPECT_EQ(ReadRegionalNumber(text), 0.0) << '"' << text << '"';
  }
}

TEST(ReadRegionalNumber, RejectsTextsOfAnotherShape) {
  const std::vector<std::string> texts = {
      "N/A", "abc", "12abc", "1,,2", ",5",  "5,",  ",",   "1,.5",         "1.5,0", "1.2.3",
      "1e5", "1E5", "1d5",   "+",    "-",   ".",   "+-1", "--1",          "- 5",   "1 234",
      "$5",  "(5)", "5-",    "0x10", "inf", "nan", "12%", "0.25 (2.50%)",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(KindRaisedBy([&] { ReadRegionalNumber(text); }), ErrorKind::kTypeMismatch)
        << '"' << text << '"';
  }
}

TEST(ReadRegionalNumber, RaisesOverflowBeyondTheDoubleRange) {
  EXPECT_EQ(KindRaisedBy([] { ReadRegionalNumber("1" + std::string(400, '0')); }),
            ErrorKind::kOverflow);
}

TEST(ReadRegionalNumber, ReadsAFractionBelowTheDoubleRangeAsZero) {
  EXPECT_EQ(ReadRegionalNumber("0." + std::string(400, '0') + "1"), 0.0);
}

}  // namespace
}  // namespace korvane
