#include "util/regional_number.h"

#include <charconv>
#include <string>
#include <system_error>

#include "util/ascii.h"
#include "util/error.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

constexpr char kThousandsSeparator = ',';
constexpr char kDecimalPoint = '.';
constexpr std::string_view kBlanks = " \t\r\n\v\f";

[[noreturn]] void NotANumber(std::string_view text) {
  Raise(ErrorKind::kTypeMismatch, QuoteForMessage(text) + " is no number");
}

// The unsigned number `text` holds, with its thousands separators removed,
// in the plain form from_chars reads; a text of another shape is no number.
std::string PlainDigits(std::string_view text) {
  std::string plain;
  std::size_t i = 0;
  bool digits = false;
  while (i < text.size() && IsAsciiDigit(text[i])) {
    plain += text[i++];
    digits = true;
    // A separator only counts between two digits, so ",5", "5," and "1,,2"
    // all fail here or below.
    if (i + 1 < text.size() && text[i] == kThousandsSeparator && IsAsciiDigit(text[i + 1])) ++i;
  }
  if (i < text.size() && text[i] == kDecimalPoint) {
    plain += text[i++];
    while (i < text.size() && IsAsciiDigit(text[i])) {
      plain += text[i++];
      digits = true;
    }
  }
  if (!digits || i != text.size()) NotANumber(text);
  return plain;
}

// Whether a number that from_chars finds out of range is too large rather
// than too small: only a non-zero whole part makes it too large.
bool HasWholePart(std::string_view plain) {
  for (char c : plain) {
    if (c == kDecimalPoint) return false;
    if (c != '0') return true;
  }
  return false;
}

}  // namespace

double ReadRegionalNumber(std::string_view text) {
  text = Trim(text, kBlanks);
  if (text.empty()) return 0.0;
  double sign = 1.0;
  if (text.front() == '+' || text.front() == '-') {
    if (text.front() == '-') sign = -1.0;
    text.remove_prefix(1);
  }
  const std::string plain = PlainDigits(text);
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
  if (ec == std::errc::result_out_of_range) {
    if (HasWholePart(plain))
      Raise(ErrorKind::kOverflow, QuoteForMessage(text) + " past the double range");
    value = 0.0;  // a fraction too small for a double is as good as zero
  } else if (ec != std::errc() || end != plain.data() + plain.size()) {
    NotANumber(text);
  }
  return sign * value;
}

}  // namespace korvane
