// Number reading: the leading number, fractions and the regional number.
// Only the program's own error may leave them, and what they return is a
// finite number that blanks inside the text do not change. What is read is
// written back by WriteShortest exactly as std::to_chars writes it.

#include <charconv>
#include <cmath>
#include <cstring>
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

// WriteShortest gives std::to_chars's very text.
template <typename Real>
bool WrittenAsTheLibraryWrites(Real value) {
  char ours[64];
  char library[64];
  const auto a = korvane::WriteShortest(ours, ours + sizeof ours, value);
  const auto b = std::to_chars(library, library + sizeof library, value);
  return a.ec == std::errc() && a.ptr - ours == b.ptr - library &&
         std::memcmp(ours, library, static_cast<std::size_t>(b.ptr - library)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = korvane::fuzz::AsText(data, size);

  try {
    const double number = korvane::LeadingNumber(text);
    FUZZ_CHECK(std::isfinite(number));
    FUZZ_CHECK(korvane::LeadingNumber(WithoutBlanks(text)) == number);
    FUZZ_CHECK(WrittenAsTheLibraryWrites(number));
    FUZZ_CHECK(WrittenAsTheLibraryWrites(static_cast<float>(number)));
  } catch (const korvane::Error& error) {
    FUZZ_CHECK(error.Kind() == korvane::ErrorKind::kOverflow);
  }

  try {
    const float price = korvane::FractionToDecimal(text);
    FUZZ_CHECK(std::isfinite(price));
    FUZZ_CHECK(WrittenAsTheLibraryWrites(price));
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
