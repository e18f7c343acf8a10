#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvane {

// A site processor: turns one reply body into the quote table in gQuotes.
// On entry gQuotes is Null; leaving it Null means the reply held no quotes.
class IProcessing {
 public:
  virtual ~IProcessing() = default;
  virtual void ProcessQuotes(std::string& srcData) = 0;
};

// Creates the processor of a site, which writes the site's profile into the
// shared state; gives none, and writes nothing, for a value that names no
// site. The server is handed one, so that it never needs to know the sites.
using ProcessorFactory = std::function<std::shared_ptr<IProcessing>(std::int32_t webSite)>;

}  // namespace korvane
