#pragma once

#include <gmock/gmock.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "server/processing.h"
#include "server/variant.h"

namespace korvane {

// Lets GoogleTest print a cell as "String \"ABC\"" or "Double 2.5" instead
// of its bytes. Found by argument-dependent lookup, so it lives beside Variant.
void PrintTo(const Variant& cell, std::ostream* out);

}  // namespace korvane

namespace korvane::testing_support {

// Cell makers for expected rows.
Variant Text(std::string text);
Variant Dbl(double number);
Variant Sgl(float number);
Variant Null();
Variant Empty();

// Hands `reply` to `processor` as the server does: gQuotes is Null before
// every reply, and the table is bounded by the reply's length.
void ProcessOneReply(IProcessing& processor, std::string reply);

// Fields 1 to the last of row `row` of the quote table in gQuotes; fails the
// test and gives nothing when there is no table or no such row.
std::vector<Variant> QuoteRow(std::int32_t row);

// Matches a QuoteRow whose first cells are `cells` and whose further cells
// are Empty. Doubles match within four units in the last place, since the
// sites' numbers pass through decimal text.
::testing::Matcher<const std::vector<Variant>&> RowIs(std::vector<Variant> cells);

// A quote table as a site processor leaves it: fields 1..F by rows 0..R,
// row 0 the names.
inline Variant QuoteTable(const std::vector<Variant>& names,
                          const std::vector<std::vector<Variant>>& rows) {
  const auto fields = static_cast<std::int32_t>(names.size());
  SafeArray table(kVtVariant, {{1, fields}, {0, static_cast<std::int32_t>(rows.size()) + 1}});
  for (std::int32_t f = 1; f <= fields; ++f) {
    table.At(f, 0) = names[f - 1];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (static_cast<std::size_t>(f - 1) < rows[r].size())
        table.At(f, static_cast<std::int32_t>(r) + 1) = rows[r][f - 1];
    }
  }
  return Variant(std::move(table));
}

}  // namespace korvane::testing_support
