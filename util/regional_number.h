#pragma once

#include <string_view>

namespace korvane {

// Converts a whole text to a number the way a desktop number conversion
// does, with one fixed regional format: an optional "+" or "-", digits that
// may be grouped by "," as the thousands separator, and "." as the decimal
// point. Blanks (spaces, tabs, carriage returns, line feeds) around the
// number are ignored, and a text that is empty or blank reads as 0.
//
// Group sizes are not checked ("1,2" is 12), but every "," must stand
// between two digits of the whole part. No exponent, currency sign,
// parentheses or inner blanks. Anything else raises the type-mismatch
// error; a value beyond the double range raises the overflow error.
double ReadRegionalNumber(std::string_view text);

}  // namespace korvane
