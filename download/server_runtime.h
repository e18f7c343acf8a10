#pragma once

#include <memory>

#include "ports/platform.h"
#include "server/quote_server.h"
#include "sites/page_services.h"

namespace korvane {

// What one process needs to create QuoteServers on a platform: the download
// windows of the servers and the process-wide page window that the
// Stockwatch processor shows pages without quotes in.
class ServerRuntime {
 public:
  explicit ServerRuntime(Platform& platform);
  ~ServerRuntime();

  // A new QuoteServer whose events go to `host`, which must outlive it.
  std::unique_ptr<QuoteServer> CreateQuoteServer(QuoteServerEvents& host);

 private:
  class SharedPages;

  Platform& platform_;
  std::unique_ptr<SharedPages> pages_;
};

}  // namespace korvane
