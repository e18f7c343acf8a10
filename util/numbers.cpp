#include "util/numbers.h"

#include <locale.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "util/ascii.h"
#include "util/error.h"

namespace korvane {
namespace {

bool IsIgnored(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

bool IsExponentLetter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D';
}

// The leading number of a text, found in one pass over it without copying:
// blanks are stepped over wherever they stand, and the walk notes whether
// the number came out contiguous and in the form from_chars reads.
struct NumberScan {
  bool negative = false;
  std::size_t begin = 0;  // the first digit or "." after the sign
  std::size_t end = 0;    // one past the number's last character
  bool found = false;     // digits were seen
  bool plain = true;      // no blank inside and no "D" exponent
};

// Steps through a text, passing over the blanks that number reading ignores.
class Walk {
 public:
  explicit Walk(std::string_view text) : text_(text) { SkipIgnored(); }

  bool AtEnd() const { return at_ == text_.size(); }
  char Peek() const { return text_[at_]; }
  std::size_t At() const { return at_; }

  void Take() {
    ++at_;
    SkipIgnored();
  }

 private:
  void SkipIgnored() {
    while (at_ < text_.size() && IsIgnored(text_[at_]))
      ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

NumberScan ScanNumber(std::string_view text) {
  NumberScan scan;
  Walk walk(text);
  if (!walk.AtEnd() && (walk.Peek() == '+' || walk.Peek() == '-')) {
    scan.negative = walk.Peek() == '-';
    walk.Take();
  }
  scan.begin = walk.At();
  std::size_t end = walk.At();
  while (!walk.AtEnd() && IsAsciiDigit(walk.Peek())) {
    scan.found = true;
    end = walk.At() + 1;
    walk.Take();
  }
  if (!walk.AtEnd() && walk.Peek() == '.') {
    end = walk.At() + 1;
    walk.Take();
    while (!walk.AtEnd() && IsAsciiDigit(walk.Peek())) {
      scan.found = true;
      end = walk.At() + 1;
      walk.Take();
    }
  }
  if (!scan.found) return scan;
  // An exponent counts only when at least one digit follows its sign.
  if (!walk.AtEnd() && IsExponentLetter(walk.Peek())) {
    const bool dLetter = walk.Peek() == 'd' || walk.Peek() == 'D';
    walk.Take();
    if (!walk.AtEnd() && (walk.Peek() == '+' || walk.Peek() == '-')) walk.Take();
    if (!walk.AtEnd() && IsAsciiDigit(walk.Peek())) {
      while (!walk.AtEnd() && IsAsciiDigit(walk.Peek())) {
        end = walk.At() + 1;
        walk.Take();
      }
      if (dLetter) scan.plain = false;
    }
  }
  scan.end = end;
  // A blank between the first digit and the last character of the number
  // splits it; blanks before the first digit or after the end do not.
  for (std::size_t i = scan.begin; i < scan.end && scan.plain; ++i) {
    if (IsIgnored(text[i])) scan.plain = false;
  }
  return scan;
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Reads a number of digits and at most one "." the short way when that is
// exact: with a whole-number mantissa below 2^53 and a power of ten that is
// an exact double, one correctly rounded division gives the correctly
// rounded value, as strtod would. Prices and counts nearly always qualify;
// anything else says no and takes the general way.
bool ReadShortDecimal(const char* first, const char* last, double& value) {
  constexpr std::uint64_t kExactMantissa = std::uint64_t{1} << 53;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  bool point = false;
  for (const char* at = first; at != last; ++at) {
    const char c = *at;
    if (c == '.') {
      point = true;
      continue;
    }
    if (!IsAsciiDigit(c) || ++digits > 15) return false;  // 15 digits stay below 2^53
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) ++fractionDigits;
  }
  if (mantissa >= kExactMantissa) return false;
  value = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
  return true;
}

// The magnitude of a number in the form from_chars reads, ±infinity past the
// double range, correctly rounded like strtod.
double ReadMagnitude(const char* first, const char* last) {
  double value = 0.0;
  if (ReadShortDecimal(first, last, value)) return value;
  const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc() && end == last) return value;
  // Past the range, from_chars leaves the value alone; strtod tells
  // infinity from zero. Read in the C locale: under a locale with a decimal
  // comma plain strtod would stop at the full stop.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const std::string copy(first, last);
  return strtod_l(copy.c_str(), nullptr, cLocale);
}

// The number of a scan whose characters are not contiguous or use a "D"
// exponent: its characters gathered, blanks out and the letter as "E".
double ReadScattered(std::string_view text, const NumberScan& scan) {
  char small[64];
  std::string large;
  char* out = small;
  const std::size_t most = scan.end - scan.begin;
  if (most > sizeof small) {
    large.resize(most);
    out = large.data();
  }
  std::size_t length = 0;
  for (std::size_t i = scan.begin; i < scan.end; ++i) {
    const char c = text[i];
    if (IsIgnored(c)) continue;
    out[length++] = (c == 'd' || c == 'D') ? 'E' : c;
  }
  return ReadMagnitude(out, out + length);
}

// The common shape read in one pass: a sign, at most 15 digits with at
// most one ".", and then the end or a character that cannot continue a
// number. Anything else (a blank inside, an exponent, more digits) says no
// and takes the general way.
bool ReadPlainDecimal(std::string_view text, double& value) {
  std::size_t i = 0;
  const std::size_t size = text.size();
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = 0;
  for (; i < size && IsAsciiDigit(text[i]); ++i) {
    if (++digits > 15) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i < size && text[i] == '.') {
    for (++i; i < size && IsAsciiDigit(text[i]); ++i) {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
      ++fractionDigits;
    }
  }
  if (i < size && (IsIgnored(text[i]) || IsExponentLetter(text[i]))) return false;
  if (digits == 0) {
    if (i == 0 && size > 0 && IsIgnored(text[0])) return false;
    value = 0.0;  // no number at all reads as 0, without a sign
    return true;
  }
  // Exact as in ReadShortDecimal: a mantissa below 2^53 and an exact power.
  const double magnitude = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
  value = negative ? -magnitude : magnitude;
  return true;
}

// LeadingNumber without the range check, for the parts of a fraction, whose
// overflow is the arithmetic error of the whole.
double UncheckedLeadingNumber(std::string_view text) {
  double plain = 0.0;
  if (ReadPlainDecimal(text, plain)) return plain;
  const NumberScan scan = ScanNumber(text);
  if (!scan.found) return 0.0;
  const double magnitude = scan.plain
                               ? ReadMagnitude(text.data() + scan.begin, text.data() + scan.end)
                               : ReadScattered(text, scan);
  return scan.negative ? -magnitude : magnitude;
}

// Rounds to single precision; a value past the single range is `kind`.
float ToSingle(double value, ErrorKind kind) {
  if (std::isnan(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
    Raise(kind, std::to_string(value) + " past the single-precision range");
  }
  return static_cast<float>(value);
}

}  // namespace

float NumberToSingle(double value) {
  return ToSingle(value, ErrorKind::kOverflow);
}

double LeadingNumber(std::string_view text) {
  const double value = UncheckedLeadingNumber(text);
  if (std::isinf(value))
    Raise(ErrorKind::kOverflow, QuoteForMessage(text) + " past the double range");
  return value;
}

float FractionToDecimal(std::string_view text) {
  const std::size_t slash = text.find('/');
  // A plain number only fails when it does not fit a single.
  if (slash == std::string_view::npos) return NumberToSingle(LeadingNumber(text));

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

namespace {

constexpr double kPowersOfTen[] = {1, 10, 100, 1000, 10000};

// Whether `digits`/10^`decimals` reads back as `value`: as a double the
// division is rounded once, as strtod rounds the text. A float is read by
// strtof straight from the text; going through the double rounds twice,
// which differs only when the double falls exactly between two floats, so
// that case is left to std::to_chars.
bool ReadsBackAs(std::uint64_t digits, int decimals, double value) {
  return static_cast<double>(digits) / kPowersOfTen[decimals] == value;
}

bool ReadsBackAs(std::uint64_t digits, int decimals, float value) {
  const double exact = static_cast<double>(digits) / kPowersOfTen[decimals];
  const float rounded = static_cast<float>(exact);
  if (rounded != value) return false;
  // The float's unit in the last place, from its exponent; a midpoint lies
  // half of it away, or a quarter below a power of two.
  const auto exponent = std::bit_cast<std::uint32_t>(rounded) & 0x7f800000u;
  const double unit = static_cast<double>(std::bit_cast<float>(exponent)) * 0x1p-23;
  const double gap = std::fabs(exact - static_cast<double>(rounded));
  return gap != unit / 2 && gap != unit / 4;
}

// The quick path holds where a value's rounding interval is narrower than
// one unit of the last decimal tried, so that the nearest decimal of the
// fewest decimals that reads back is the shortest text: below 2^52 units
// for a double, and below 2^24 for a float (whose every scaled value is
// then exact in a double, so that a tie is seen as one).
template <typename Real>
constexpr double kQuickLimit = std::is_same_v<Real, float> ? 16777216.0 : 1e15;

// Below these a value's unit in the last place is under 10^-4 (a float
// below 2^10 has at most 2^-14, a double below 1e11 at most 2^-16), so a
// decimal of up to four decimals that reads back lies within 0.31e-4 of
// it, and the value scaled by 10^4 is within 0.13 of its exact product:
// that decimal is the value rounded to four decimals, trailing zeros
// taken off, and one rounding replaces a try per count of decimals.
template <typename Real>
constexpr double kOneRoundingLimit = std::is_same_v<Real, float> ? 1024.0 : 1e11;

int DigitCount(std::uint64_t value) {
  int count = 1;
  for (; value >= 10; value /= 10)
    ++count;
  return count;
}

// `digits`/10^`decimals` as std::to_chars writes it: the fixed form written
// here from its end, a digit at a time, unless the exponent form is shorter,
// which std::to_chars writes.
template <typename Real>
[[gnu::always_inline]] inline std::to_chars_result WriteFixed(char* first, char* last, Real value,
                                                              std::uint64_t digits, int decimals) {
  const int digitCount = DigitCount(digits);
  // The shortest digits are found; the exponent form wins only when it is
  // shorter (as 1e+06 for a million), a tie going to the fixed form.
  int significant = digitCount;
  for (std::uint64_t rest = digits; rest % 10 == 0; rest /= 10)
    --significant;
  // "d.ddde+XX": below 1e15 the exponent has two digits.
  const int scientific = (significant == 1 ? 1 : significant + 1) + 4;
  const int fixed = digitCount > decimals ? digitCount + (decimals > 0 ? 1 : 0) : 2 + decimals;
  if (scientific < fixed) return std::to_chars(first, last, value);
  const std::size_t length = static_cast<std::size_t>((value < 0 ? 1 : 0) + fixed);
  if (static_cast<std::size_t>(last - first) < length) {
    return {last, std::errc::value_too_large};
  }
  char* const end = first + length;
  char* out = end;
  // The decimals, with the zeros that lead them below 0.1 ...
  for (int i = 0; i < decimals; ++i) {
    *--out = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  if (decimals > 0) *--out = '.';
  // ... then the whole part, "0" below 1.
  do {
    *--out = static_cast<char>('0' + digits % 10);
    digits /= 10;
  } while (digits != 0);
  if (value < 0) *--out = '-';
  return {end, std::errc()};
}

template <typename Real>
std::to_chars_result WriteShortDecimal(char* first, char* last, Real value) {
  const double magnitude = std::fabs(static_cast<double>(value));
  // Below 0.001 the exponent form is shorter.
  if (!(magnitude >= 1e-3 && magnitude < kQuickLimit<Real>)) {
    return std::to_chars(first, last, value);
  }
  if (magnitude < kOneRoundingLimit<Real>) {
    auto digits = static_cast<std::uint64_t>(std::nearbyint(magnitude * kPowersOfTen[4]));
    int decimals = 4;
    for (; decimals > 0 && digits % 10 == 0; --decimals)
      digits /= 10;
    // No decimal of four decimals or fewer reads back as the value.
    if (!ReadsBackAs(digits, decimals, static_cast<Real>(magnitude))) {
      return std::to_chars(first, last, value);
    }
    return WriteFixed(first, last, value, digits, decimals);
  }
  for (int decimals = 0; decimals <= 4; ++decimals) {
    const double scaled = magnitude * kPowersOfTen[decimals];
    if (scaled >= 4503599627370496.0) break;
    // The nearest, a tie going to the even one, as std::to_chars chooses
    // among texts of one length.
    const auto digits = static_cast<std::uint64_t>(std::nearbyint(scaled));
    if (digits == 0 || !ReadsBackAs(digits, decimals, static_cast<Real>(magnitude))) continue;
    // Fewer decimals did not read back, so the last digit is not a 0 (a
    // guard all the same: the text would not be the shortest).
    if (decimals > 0 && digits % 10 == 0) break;
    return WriteFixed(first, last, value, digits, decimals);
  }
  return std::to_chars(first, last, value);
}

}  // namespace

std::to_chars_result WriteShortest(char* first, char* last, double value) {
  return WriteShortDecimal(first, last, value);
}

std::to_chars_result WriteShortest(char* first, char* last, float value) {
  return WriteShortDecimal(first, last, value);
}

}  // namespace korvane
