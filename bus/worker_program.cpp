#include "bus/worker_program.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <string_view>

#include "bus/program_options.h"
#include "bus/quote_fetch.h"

namespace korvane {
namespace {

constexpr char kWorkerSummary[] =
    "A worker of the Korvane quote server. korvane-server starts one\n"
    "for each host connection and each Korvane.Quotes1.Fetch call;\n"
    "it is not meant to be started by hand.";

}  // namespace

bool IsWorkerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--worker-link") || argument == "--fetch-worker") return true;
  }
  return false;
}

int RunWorkerProgram(int argc, char** argv, const WorkerServersMaker& makeServers) {
  try {
    int workerLink = -1;
    gboolean fetchWorker = FALSE;
    const ProgramStart start = ReadProgramOptions(
        argc, argv, kWorkerSummary,
        {{"worker-link", 0, 0, G_OPTION_ARG_INT, &workerLink,
          "Serve one host over the peer-to-peer link on file descriptor FD", "FD"},
         {"fetch-worker", 0, 0, G_OPTION_ARG_NONE, &fetchWorker,
          "Run the Fetch whose arguments come on standard input", nullptr}});
    if (start.done) return start.status;
    if (workerLink < 0 && !fetchWorker) {
      std::fprintf(stderr,
                   "%s: korvane-server starts this program (--worker-link or --fetch-worker)\n",
                   g_get_prgname());
      return 2;
    }
    if (workerLink >= 0) return RunWorker(workerLink, makeServers());
    // Nobody is there to click a dialog away in the middle of a call: the
    // fetch worker always takes the headless forms, whose message boxes go
    // to the server's standard error.
    g_unsetenv("DISPLAY");
    g_unsetenv("WAYLAND_DISPLAY");
    return RunFetchWorker(makeServers().createServer);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "korvane-worker: %s\n", failure.what());
    return 1;
  }
}

}  // namespace korvane
