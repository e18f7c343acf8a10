#pragma once

#include <string>

#include "server/variant.h"

namespace korvane::testing_support {

// A cell as a test message shows it: its type, and the text of a value
// ("Null", "String \"ABC\"", "Double 2.5", "Variant()").
inline std::string Describe(const Variant& cell) {
  if (cell.IsEmpty() || cell.IsNull() || cell.IsArray()) return cell.TypeName();
  if (cell.IsString()) return "String \"" + cell.AsString() + "\"";
  if (cell.Type() == kVtError) return "Error " + std::to_string(cell.AsErrorCode());
  return cell.TypeName() + " " + cell.ToText();
}

}  // namespace korvane::testing_support
