#pragma once

#include <charconv>
#include <string_view>

namespace korvane {

// The one rule by which text is read as a number: blanks, tabs and line
// feeds are ignored wherever they stand; then the longest leading decimal
// number (sign, digits, one ".", exponent with E or D) is read, 0 if none.
// The decimal point is the full stop whatever the locale. A number past the
// double range raises the overflow error.
double LeadingNumber(std::string_view text);

// A number read by LeadingNumber rounded to single precision, as
// FractionToDecimal rounds a price without a fraction; raises the overflow
// error past the single range.
float NumberToSingle(double value);

// Reads a price written plainly or as whole-numerator/denominator
// ("12-3/8", "-1-3/8", "3/8"). Raises the arithmetic error for a zero or
// non-numeric denominator and for a result beyond the single range; a
// plain number beyond the single range raises the overflow error.
float FractionToDecimal(std::string_view text);

// Writes a finite number as the shortest text that reads back as it, the
// very text of std::to_chars(first, last, value): digits as few as can be,
// fixed or exponent form whichever is shorter. Prices and counts with at
// most four decimals, most of what is written, take a path of integer
// arithmetic that is several times quicker; the rest goes to std::to_chars.
std::to_chars_result WriteShortest(char* first, char* last, double value);
std::to_chars_result WriteShortest(char* first, char* last, float value);

}  // namespace korvane
