#include "demo/price_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace korvane::demo {
namespace {

// Prices are multiples of the tick; counting ticks keeps 12.219999... from
// ever reaching a page.
std::int64_t Ticks(double value, PriceStyle style) {
  return std::llround(value / TickSize(style));
}

std::string Sixteenths(std::int64_t sixteenths) {
  const std::int64_t whole = sixteenths / 16;
  std::int64_t numerator = sixteenths % 16;
  std::int64_t denominator = 16;
  if (numerator == 0) return std::to_string(whole);
  const std::int64_t divisor = std::gcd(numerator, denominator);
  numerator /= divisor;
  denominator /= divisor;
  const std::string fraction = std::to_string(numerator) + "/" + std::to_string(denominator);
  return whole == 0 ? fraction : std::to_string(whole) + "-" + fraction;
}

std::string SixteenthsAsDecimal(std::int64_t sixteenths) {
  std::string text = Fixed(static_cast<double>(sixteenths) / 16, 4);
  // Keep two decimals at least: 12.50, 12.375, 12.0625.
  while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.')
    text.pop_back();
  return text;
}

}  // namespace

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string DecimalPrice(double price, PriceStyle style) {
  const std::int64_t ticks = Ticks(price, style);
  switch (style) {
    case PriceStyle::kHalfCents:
      return Fixed(static_cast<double>(ticks) * 5 / 1000, 3);
    case PriceStyle::kSixteenths:
      return SixteenthsAsDecimal(ticks);
    case PriceStyle::kCents:
      break;
  }
  return Fixed(static_cast<double>(ticks) / 100, 2);
}

std::string FractionPrice(double price, PriceStyle style) {
  if (style != PriceStyle::kSixteenths) return DecimalPrice(price, style);
  return Sixteenths(Ticks(price, style));
}

std::string SignedDecimal(double change, PriceStyle style) {
  const std::int64_t ticks = Ticks(change, style);
  const std::string size =
      DecimalPrice(static_cast<double>(std::llabs(ticks)) * TickSize(style), style);
  if (ticks == 0) return size;
  return (ticks > 0 ? "+" : "-") + size;
}

std::string SignedFraction(double change, PriceStyle style) {
  if (style != PriceStyle::kSixteenths) return SignedDecimal(change, style);
  const std::int64_t ticks = Ticks(change, style);
  if (ticks == 0) return "0";
  return (ticks > 0 ? "+" : "-") + Sixteenths(std::llabs(ticks));
}

std::string SignedPercent(double percent) {
  const std::int64_t hundredths = std::llround(percent * 100);
  if (hundredths == 0) return "0.00%";
  return (hundredths > 0 ? "+" : "-") +
         Fixed(static_cast<double>(std::llabs(hundredths)) / 100, 2) + "%";
}

std::string WithThousands(std::int64_t value) {
  std::string digits = std::to_string(std::llabs(value));
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  return value < 0 ? "-" + digits : digits;
}

}  // namespace korvane::demo
