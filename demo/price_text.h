#pragma once

#include <cstdint>
#include <string>

#include "demo/universe.h"

namespace korvane::demo {

// Prices as the quote pages write them: cents with two decimals, half cents
// with three, sixteenths with as many decimals as they need ("12.375").
std::string DecimalPrice(double price, PriceStyle style);
// The same, but sixteenths written as fractions: "12-3/8", "3/8", "12".
std::string FractionPrice(double price, PriceStyle style);
// A change with its sign: "+0.12", "-0.10", "0.00"; as fractions "+1-3/8", "-3/8", "0".
std::string SignedDecimal(double change, PriceStyle style);
std::string SignedFraction(double change, PriceStyle style);
// "+0.99%", "-1.50%", "0.00%".
std::string SignedPercent(double percent);
std::string Fixed(double value, int decimals);
// "12,345".
std::string WithThousands(std::int64_t value);

}  // namespace korvane::demo
