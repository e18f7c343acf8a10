// korvane-bus-test-server: the bus layer over scripted download windows and
// a scripted processor, for the bus tests. Started by bus activation on the
// tests' private bus. With KORVANE_TEST_SERVER_LOG set, standard error and
// standard output go to that file, which a failing test prints.

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "bus/glib_ptr.h"
#include "bus/service.h"
#include "bus/worker_program.h"
#include "tests/bus/scripted_server/scripted_processor.h"
#include "tests/bus/scripted_server/scripted_window.h"

namespace {

// Scripted windows fetch nothing, so a host's departure has nothing to stop.
korvane::WorkerServers ScriptedServers() {
  return {[](korvane::QuoteServerEvents& host) {
            return std::make_unique<korvane::QuoteServer>(
                host,
                [](korvane::DownloadWindowEvents& events) {
                  return std::make_shared<korvane::ScriptedWindow>(events);
                },
                korvane::CreateScriptedProcessor);
          },
          [] {}};
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = g_getenv("KORVANE_TEST_SERVER_LOG")) {
    if (std::freopen(log, "a", stderr) == nullptr) return 1;
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // GLib writes its debug messages to standard output.
    std::fflush(stdout);
    if (dup2(fileno(stderr), fileno(stdout)) < 0) return 1;
  }
  std::fprintf(stderr, "korvane-bus-test-server %d starting\n", static_cast<int>(getpid()));
  // One program is both the router and, started by it, the worker.
  const int status =
      korvane::IsWorkerCommandLine(argc, argv)
          ? korvane::RunWorkerProgram(argc, argv, ScriptedServers)
          : korvane::RunQuoteServerService(argc, argv, korvane::ProgramOfThisProcess);
  std::fprintf(stderr, "korvane-bus-test-server %d ending with %d\n", static_cast<int>(getpid()),
               status);
  return status;
}
