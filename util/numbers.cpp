#include "util/numbers.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "util/ascii.h"
#include "util/error.h"

namespace korvane {
namespace {

bool IsIgnored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

// The leading decimal number of `text` with blanks already removed, in the
// form strtod reads ("D" exponents turned into "E").
std::string LeadingNumberText(std::string_view text) {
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
  // An exponent counts only when at least one digit follows its sign.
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

// The value of a number text as LeadingNumberText writes it, ±infinity past
// the double range. Read in the C locale: a desktop program runs under the
// user's locale, and under one with a decimal comma plain strtod would stop
// at the full stop.
double ReadNumberText(const std::string& number) {
  if (number.empty()) return 0.0;
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  return strtod_l(number.c_str(), nullptr, cLocale);
}

// LeadingNumber without the range check, for the parts of a fraction, whose
// overflow is the arithmetic error of the whole.
double UncheckedLeadingNumber(std::string_view text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (!IsIgnored(c)) compact += c;
  }
  return ReadNumberText(LeadingNumberText(compact));
}

// Rounds to single precision; a value past the single range is `kind`.
float ToSingle(double value, ErrorKind kind) {
  if (std::isnan(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    Raise(kind, std::to_string(value) + " past the single-precision range");
  }
  return static_cast<float>(value);
}

}  // namespace

double LeadingNumber(std::string_view text) {
  const double value = UncheckedLeadingNumber(text);
  if (std::isinf(value))
    Raise(ErrorKind::kOverflow, QuoteForMessage(text) + " past the double range");
  return value;
}

float FractionToDecimal(std::string_view text) {
  const std::size_t slash = text.find('/');
  // A plain number only fails when it does not fit a single.
  if (slash == std::string_view::npos) return ToSingle(LeadingNumber(text), ErrorKind::kOverflow);

  const std::string_view denominatorText = text.substr(slash + 1);
  const std::string_view left = text.substr(0, slash);
  double sign = 1.0;
  std::string_view wholeText;
  std::string_view numeratorText = left;
  const std::size_t dash = left.find('-');
  if (dash == 0) {
    const std::size_t next = left.find('-', 1);
    if (next != std::string_view::npos) {
      sign = -1.0;
      wholeText = left.substr(1, next - 1);
      numeratorText = left.substr(next + 1);
    }
  } else if (dash != std::string_view::npos) {
    wholeText = left.substr(0, dash);
    numeratorText = left.substr(dash + 1);
  }

  const double numerator = UncheckedLeadingNumber(numeratorText);
  const double denominator = UncheckedLeadingNumber(denominatorText);
  const double whole = UncheckedLeadingNumber(wholeText);
  if (denominator == 0.0) {
    Raise(ErrorKind::kArithmetic,
          (numerator == 0.0 ? "0/0 in " : "division by zero in ") + QuoteForMessage(text));
  }
  return ToSingle((numerator / denominator + whole) * sign, ErrorKind::kArithmetic);
}

}  // namespace korvane
