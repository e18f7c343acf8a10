#pragma once

#include <string_view>

namespace korvane::testing_support {

// Whether `line` (its line end included) is one price entry of the format,
// by the grammar of the format as far as price entries use it, written
// here apart from the code that writes them:
//   ledger:    "P" SP DATE [SP TIME] SP COMMODITY SP AMOUNT SP COMMODITY LF
//              COMMODITY: letters, or any text but a quote or a control
//              character, in double quotes
//   beancount: DATE SP "price" SP NAME SP AMOUNT SP NAME LF
//              NAME: 2 to 24 of A-Z 0-9 ' . _ -, from a capital to a
//              capital or digit
// DATE is a day of the calendar as YYYY-MM-DD, TIME a time of day as
// HH:MM:SS, AMOUNT an optional minus, digits and an optional fraction.
bool IsLedgerPriceLine(std::string_view line);
bool IsBeancountPriceLine(std::string_view line);

}  // namespace korvane::testing_support
