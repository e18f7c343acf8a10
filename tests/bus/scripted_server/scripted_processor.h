#pragma once

#include <string>

#include "server/quote_table.h"

namespace korvane {

// Reads a scripted reply into the quote table: rows separated by ";", cells
// by ",", the first row holding the field names. A cell "N/A" is Null, a
// number is a Double, a number followed by "f" a Single, anything else text.
// An empty reply holds no quotes; a row with another number of cells than
// the first raises subscript-out-of-range.
class ScriptedProcessor : public IProcessing {
 public:
  void ProcessQuotes(std::string& srcData) override;
};

}  // namespace korvane
