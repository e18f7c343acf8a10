// Number reading: the leading number, fractions and the regional number.
// Only the program's own error may leave them, and what they return is a
// finite number that blanks inside the text do not change.

#include <cmath>
#include <string>

#include "fuzz_check.h"
#include "util/error.h"
#include "util/numbers.h"
#include "util/regional_number.h"

namespace {

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\n') out += c;
  }
  return out;
}

std::string WithoutCommas(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ',') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = korvane::fuzz::AsText(data, size);

  try {
    const double number = korvane::LeadingNumber(text);
    FUZZ_CHECK(std::isfinite(number));
    FUZZ_CHECK(korvane::LeadingNumber(WithoutBlanks(text)) == number);
  } catch (const korvane::Error& error) {
    FUZZ_CHECK(error.Kind() == korvane::ErrorKind::kOverflow);
  }

  try {
    FUZZ_CHECK(std::isfinite(korvane::FractionToDecimal(text)));
  } catch (const korvane::Error&) {
  }

  try {
    const double number = korvane::ReadRegionalNumber(text);
    FUZZ_CHECK(std::isfinite(number));
    // Group sizes are not checked, so the commas carry nothing.
    FUZZ_CHECK(korvane::ReadRegionalNumber(WithoutCommas(text)) == number);
  } catch (const korvane::Error&) {
  }
  return 0;
}
