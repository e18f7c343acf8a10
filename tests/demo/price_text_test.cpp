#include "demo/price_text.h"

#include <gtest/gtest.h>

namespace korvane::demo {
namespace {

struct PriceCase {
  double value;
  PriceStyle style;
  const char* decimal;
  const char* fraction;
};

TEST(PriceText, PricesInEachStyle) {
  const PriceCase cases[] = {
      {12.22, PriceStyle::kCents, "12.22", "12.22"},
      {12.2199999, PriceStyle::kCents, "12.22", "12.22"},
      {0.485, PriceStyle::kHalfCents, "0.485", "0.485"},
      {12.375, PriceStyle::kSixteenths, "12.375", "12-3/8"},
      {12.0625, PriceStyle::kSixteenths, "12.0625", "12-1/16"},
      {12.5, PriceStyle::kSixteenths, "12.50", "12-1/2"},
      {12, PriceStyle::kSixteenths, "12.00", "12"},
      {0.375, PriceStyle::kSixteenths, "0.375", "3/8"},
  };
  for (const PriceCase& c : cases) {
    EXPECT_EQ(DecimalPrice(c.value, c.style), c.decimal) << c.value;
    EXPECT_EQ(FractionPrice(c.value, c.style), c.fraction) << c.value;
  }
}

struct ChangeCase {
  double change;
  PriceStyle style;
  const char* decimal;
  const char* fraction;
};

TEST(PriceText, ChangesCarryTheirSign) {
  const ChangeCase cases[] = {
      {0.12, PriceStyle::kCents, "+0.12", "+0.12"},
      {-0.1, PriceStyle::kCents, "-0.10", "-0.10"},
      {0.0000001, PriceStyle::kCents, "0.00", "0.00"},
      {-0.005, PriceStyle::kHalfCents, "-0.005", "-0.005"},
      {1.375, PriceStyle::kSixteenths, "+1.375", "+1-3/8"},
      {-1.375, PriceStyle::kSixteenths, "-1.375", "-1-3/8"},
      {-0.375, PriceStyle::kSixteenths, "-0.375", "-3/8"},
      {0, PriceStyle::kSixteenths, "0.00", "0"},
  };
  for (const ChangeCase& c : cases) {
    EXPECT_EQ(SignedDecimal(c.change, c.style), c.decimal) << c.change;
    EXPECT_EQ(SignedFraction(c.change, c.style), c.fraction) << c.change;
  }
}

TEST(PriceText, PercentChanges) {
  EXPECT_EQ(SignedPercent(0.994), "+0.99%");
  EXPECT_EQ(SignedPercent(-1.5), "-1.50%");
  EXPECT_EQ(SignedPercent(-0.001), "0.00%");
}

TEST(PriceText, ThousandsSeparators) {
  EXPECT_EQ(WithThousands(0), "0");
  EXPECT_EQ(WithThousands(999), "999");
  EXPECT_EQ(WithThousands(1000), "1,000");
  EXPECT_EQ(WithThousands(12345), "12,345");
  EXPECT_EQ(WithThousands(1234567), "1,234,567");
}

}  // namespace
}  // namespace korvane::demo
