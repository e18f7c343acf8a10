#pragma once

#include <vector>

#include "server/variant.h"

namespace korvane::testing_support {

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
