// korvane-server: the quote server as the session bus starts it.

#include <cstdio>
#include <exception>
#include <memory>

#include "bus/service.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

int main() {
  try {
    std::unique_ptr<korvane::Platform> platform = korvane::CreateDesktopPlatform();
    korvane::ServerRuntime runtime(*platform);
    return korvane::RunQuoteServerService(
        [&runtime](korvane::QuoteServerEvents& host) { return runtime.CreateQuoteServer(host); });
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "korvane-server: %s\n", failure.what());
    return 1;
  }
}
