#include "util/numbers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/raised_kind.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "util/error.h"

namespace korvane {
namespace {

struct FractionCase {
  std::string text;
  float value;
};

void ExpectFractions(const std::vector<FractionCase>& cases) {
  for (const FractionCase& c : cases) {
    EXPECT_EQ(FractionToDecimal(c.text), c.value) << "input \"" << c.text << "\"";
  }
}

TEST(FractionToDecimal, ReadsTheWorkedValues) {
  ExpectFractions({
      {"12-3/8", 12.375f},
      {"3/8", 0.375f},
      {"-3/8", -0.375f},
      {"-1-3/8", -1.375f},
      {"12.25", 12.25f},
      {"", 0.0f},
      {"5", 5.0f},
      {"1-1/2", 1.5f},
  });
}

TEST(FractionToDecimal, ReadsEachPartAsANumber) {
  ExpectFractions({
      {" 1 - 1 / 2 ", 1.5f},
      {"12 3/8", 15.375f},
      {"-3/-8", 0.375f},
      {"1-2-3/4", 1.5f},
      {"-1-2-3/4", -1.5f},
      {"-/4", 0.0f},
      {"1.5-1.5/3", 2.0f},
      {"3/8abc", 0.375f},
      {"1e1/4", 2.5f},
  });
}

TEST(FractionToDecimal, RoundsItsResultToSinglePrecision) {
  static_assert(std::is_same_v<decltype(FractionToDecimal("")), float>);
  ExpectFractions({
      {"0.1", 0.1f},
      {"16777217", 16777216.0f},
      {"1/3", 0.333333343f},
      {"16777216-1/2", 16777216.0f},
      {"3.4e38", 3.4e38f},
  });
}

struct FailureCase {
  std::string text;
  ErrorKind kind;
};

TEST(FractionToDecimal, RaisesTheArithmeticErrorForABadFraction) {
  const std::vector<FailureCase> cases = {
      {"7/0", ErrorKind::kArithmetic},     {"N/A", ErrorKind::kArithmetic},
      {"0/0", ErrorKind::kArithmetic},     {"5/abc", ErrorKind::kArithmetic},
      {"1/", ErrorKind::kArithmetic},      {"1e39/1", ErrorKind::kArithmetic},
      {"-1e39/1", ErrorKind::kArithmetic}, {"1/1e-39", ErrorKind::kArithmetic},
      {"1e400/1", ErrorKind::kArithmetic}, {"1e39-1/2", ErrorKind::kArithmetic},
  };
  for (const FailureCase& c : cases) {
    EXPECT_EQ(KindRaisedBy([&] { FractionToDecimal(c.text); }), c.kind)
        << "input \"" << c.text << "\"";
  }
}

TEST(FractionToDecimal, RaisesOverflowForAPlainNumberPastTheSingleRange) {
  for (const std::string text : {"1e39", "-1e39", "3.5e38", "1e400"}) {
    EXPECT_EQ(KindRaisedBy([&] { FractionToDecimal(text); }), ErrorKind::kOverflow)
        << "input \"" << text << "\"";
  }
}

struct NumberCase {
  std::string text;
  double value;
};

void ExpectNumbers(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    EXPECT_EQ(LeadingNumber(c.text), c.value) << "input \"" << c.text << "\"";
  }
}

TEST(LeadingNumber, IgnoresSpacesTabsAndLineFeedsAnywhere) {
  ExpectNumbers({
      {"1 2", 12.0},
      {"1\t2", 12.0},
      {"1\n2", 12.0},
      {" \t\n- 0 . 2\t5 \n", -0.25},
      {"1 e 3", 1000.0},
      {"   ", 0.0},
  });
}

TEST(LeadingNumber, StopsAtACarriageReturn) {
  ExpectNumbers({
      {"1\r2", 1.0},
      {"\r5", 0.0},
  });
}

TEST(LeadingNumber, ReadsExponentsWithEOrD) {
  ExpectNumbers({
      {"1e3", 1000.0},
      {"1E3", 1000.0},
      {"1d3", 1000.0},
      {"1D3", 1000.0},
      {"1e+3", 1000.0},
      {"1e-3", 0.001},
      {"1.5E2", 150.0},
      {"-2.5d-1", -0.25},
      {".5e1", 5.0},
      {"5.e1", 50.0},
      {"1e3e4", 1000.0},
      {"1e0", 1.0},
      {"1e-400", 0.0},
      {"1e3.5", 1000.0},
  });
}

TEST(LeadingNumber, IgnoresAnExponentWithoutDigits) {
  ExpectNumbers({
      {"1e", 1.0},
      {"1E+", 1.0},
      {"1d-x", 1.0},
      {"2.5ex", 2.5},
      {"e5", 0.0},
  });
}

TEST(LeadingNumber, ReadsTheLongestLeadingNumber) {
  ExpectNumbers({
      {".5", 0.5},      {"12abc", 12.0},
      {"abc", 0.0},     {"-0.25", -0.25},
      {"1,234", 1.0},   {"+3", 3.0},
      {"$5", 0.0},      {"", 0.0},
      {"1.2.3", 1.2},   {"5.", 5.0},
      {".", 0.0},       {"-", 0.0},
      {"+-3", 0.0},     {"-.5", -0.5},
      {"0x10", 0.0},    {"inf", 0.0},
      {"nan", 0.0},     {"007", 7.0},
      {"12-3/8", 12.0}, {"123456789012345678901234567890", 123456789012345678901234567890.0},
  });
}

TEST(LeadingNumber, RaisesOverflowPastTheDoubleRange) {
  for (const std::string text : {"1e400", "-1e400", "1d309"}) {
    EXPECT_EQ(KindRaisedBy([&] { LeadingNumber(text); }), ErrorKind::kOverflow)
        << "input \"" << text << "\"";
  }
}

// Builds a locale whose decimal point is the comma, as a desktop user's
// locale may be, and makes it the process's numeric locale for one test.
class DecimalCommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path source = directory_ / "comma.src";
    std::ofstream(source) << "LC_NUMERIC\n"
                             "decimal_point \"<U002C>\"\n"
                             "thousands_sep \"<U002E>\"\n"
                             "grouping 3;3\n"
                             "END LC_NUMERIC\n";
    // localedef warns about the categories left out and says so in its exit
    // status; whether the locale can be set is the test that counts.
    const std::string command = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                (directory_ / "comma").string() + "' >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(command.c_str());
    env_.Set("LOCPATH", directory_.string());
    if (std::setlocale(LC_NUMERIC, "comma") == nullptr || std::strtod("0,5", nullptr) != 0.5) {
      GTEST_SKIP() << "no locale with a decimal comma could be built (localedef and the locales "
                      "package are needed)";
    }
  }

  void TearDown() override { std::setlocale(LC_NUMERIC, "C"); }

 private:
  testing_support::TempDir temp_;
  std::filesystem::path directory_{temp_.Path()};
  testing_support::ScopedEnv env_;
};

TEST_F(DecimalCommaLocale, LeadingNumberStillReadsTheFullStop) {
  ExpectNumbers({
      {"0.5", 0.5},
      {"-12.375", -12.375},
      {"1,5", 1.0},
      {"2.5e1", 25.0},
  });
}

TEST_F(DecimalCommaLocale, FractionToDecimalStillReadsTheFullStop) {
  ExpectFractions({
      {"12.25", 12.25f},
      {"1.5-1/4", 1.75f},
  });
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

template <typename Real>
std::string LibraryText(Real value) {
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

template <typename Real>
std::string OurText(Real value) {
  char text[64];
  const auto written = WriteShortest(text, text + sizeof text, value);
  EXPECT_EQ(written.ec, std::errc());
  return std::string(text, written.ptr);
}

// Every value is written exactly as std::to_chars writes it: short
// decimals of every size and sign as sites send them, the edges of the
// quick path (0.001, 1e15, 2^53, ties between the fixed and the exponent
// form), and random doubles and floats of any form.
template <typename Real>
void ExpectLibraryTexts() {
  std::vector<Real> values = {0.001,
                              0.0001,
                              0.00123,
                              1e15,
                              9.99e14,
                              999999999999999.0,
                              9007199254740993.0,
                              1e6,
                              1e5,
                              123000,
                              120,
                              100,
                              0.5,
                              0.1,
                              0.3,
                              1.0 / 3,
                              2.675,
                              1e-5,
                              1e21,
                              1e-300,
                              5e-324,
                              0.0,
                              -0.0};
  for (std::int64_t n = 1; n < 200000; n = n < 2000 ? n + 1 : n * 11 / 10 + 7) {
    for (const double scale : {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 0.1, 0.001}) {
      values.push_back(static_cast<Real>(static_cast<double>(n) / scale));
      values.push_back(static_cast<Real>(-static_cast<double>(n) / scale));
    }
  }
  std::mt19937_64 random(20261217);
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t bits = random();
    if constexpr (std::is_same_v<Real, double>) {
      const double value = std::bit_cast<double>(bits);
      if (std::isfinite(value)) values.push_back(value);
      values.push_back(std::ldexp(static_cast<double>(bits >> 11), -40));
    } else {
      const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
      if (std::isfinite(value)) values.push_back(value);
      values.push_back(std::ldexp(static_cast<float>(bits >> 40), -12));
    }
    // A price of up to four decimals, as a site writes one.
    values.push_back(static_cast<Real>(static_cast<double>(bits % 100000000) /
                                       std::pow(10.0, static_cast<double>(bits % 5))));
  }
  int mismatches = 0;
  for (const Real value : values) {
    if (OurText(value) != LibraryText(value) && ++mismatches <= 10) {
      ADD_FAILURE() << LibraryText(value) << " written as " << OurText(value);
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << values.size();
}

TEST(WriteShortest, WritesWhatTheLibraryWritesForDoubles) {
  ExpectLibraryTexts<double>();
}

TEST(WriteShortest, WritesWhatTheLibraryWritesForFloats) {
  ExpectLibraryTexts<float>();
}

TEST(WriteShortest, SaysWhenTheBufferIsTooShort) {
  char text[3];
  EXPECT_EQ(WriteShortest(text, text + sizeof text, 12.25).ec, std::errc::value_too_large);
  EXPECT_EQ(WriteShortest(text, text + sizeof text, 1.0 / 3).ec, std::errc::value_too_large);
}

}  // namespace
}  // namespace korvane
