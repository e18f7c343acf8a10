// korvane-worker: one host's servers, or one Fetch, in a process of their
// own, started by korvane-server.

#include <memory>

#include "bus/worker_program.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

namespace {

// What a worker's servers run on: the desktop when there is one, else the
// headless forms; the page files in a directory of the worker's own.
struct DesktopServers {
  std::unique_ptr<korvane::GLibPlatform> platform =
      korvane::CreateDesktopPlatform(korvane::PageFiles::kPrivateDirectory);
  korvane::ServerRuntime runtime{*platform};
};

}  // namespace

int main(int argc, char** argv) {
  return korvane::RunWorkerProgram(argc, argv, [] {
    auto servers = std::make_shared<DesktopServers>();
    return korvane::WorkerServers{[servers](korvane::QuoteServerEvents& host) {
                                    return servers->runtime.CreateQuoteServer(host);
                                  },
                                  [servers] { servers->platform->HostGone(); }};
  });
}
