#pragma once

#include <string>

namespace korvane {

// A site processor: turns one reply body into the quote table in gQuotes.
// On entry gQuotes is Null; leaving it Null means the reply held no quotes.
class IProcessing {
 public:
  virtual ~IProcessing() = default;
  virtual void ProcessQuotes(std::string& srcData) = 0;
};

}  // namespace korvane
