#pragma once

#include <cstdint>
#include <memory>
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

// The processor factory of the bus test server: every site gets a
// ScriptedProcessor and a profile of batches of 10.
std::shared_ptr<IProcessing> CreateScriptedProcessor(std::int32_t webSite);

}  // namespace korvane
