// A fetch worker as korvane-server runs one, on the headless platform: what
// the tests of the one-call interface start for each Fetch. Asked for the
// symbol T:STALL it never answers, as a call on a site that does not reply
// would not.

#include <unistd.h>

#include "bus/quote_fetch.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

int main() {
  std::string input;
  if (!korvane::ReadFetchInput(input)) return 2;
  if (input.find("T:STALL") != std::string::npos) {
    for (;;)
      pause();
  }
  const std::unique_ptr<korvane::Platform> platform = korvane::CreateHeadlessPlatform();
  korvane::ServerRuntime runtime(*platform);
  return korvane::RunFetch(input, [&runtime](korvane::QuoteServerEvents& host) {
    return runtime.CreateQuoteServer(host);
  });
}
