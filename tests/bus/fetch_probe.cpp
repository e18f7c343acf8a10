// A fetch worker as korvane-server runs one, on the headless platform: what
// the tests of the one-call interface start for each Fetch. Asked for the
// symbol T:STALL it never answers, as a call on a site that does not reply
// would not; asked for T:SITEFAILS, the first site's server cannot be made.
// KORVANE_PROBE_TIMEOUT shortens the transfers' time-out to that many
// seconds.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "bus/quote_fetch.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"
#include "util/error.h"

int main() {
  std::string input;
  if (!korvane::ReadFetchInput(input)) return 2;
  if (input.find("T:STALL") != std::string::npos) {
    for (;;)
      pause();
  }
  const char* timeoutText = std::getenv("KORVANE_PROBE_TIMEOUT");
  const int timeout = timeoutText != nullptr ? std::atoi(timeoutText) : 0;
  const int seconds = timeout > 0 ? timeout : korvane::kDefaultTimeoutSeconds;
  const std::unique_ptr<korvane::Platform> platform = korvane::CreateHeadlessPlatform(
      korvane::PageFiles::kProgramDirectory, std::chrono::seconds(seconds));
  korvane::ServerRuntime runtime(*platform);
  bool failFirstSite = input.find("T:SITEFAILS") != std::string::npos;
  return korvane::RunFetch(
      input,
      [&](korvane::QuoteServerEvents& host) {
        if (std::exchange(failFirstSite, false))
          korvane::Raise(korvane::ErrorKind::kInvalidArgument, "no server for the first site");
        return runtime.CreateQuoteServer(host);
      },
      seconds);
}
