#include "bus/worker_program.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>

#include "bus/quote_fetch.h"
#include "bus/worker.h"

namespace korvane {
namespace {

struct Options {
  bool done = false;  // answered --help or --version, or refused the command line
  int status = 0;
  int workerLink = -1;
  bool fetchWorker = false;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  gboolean version = FALSE;
  const GOptionEntry entries[] = {
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr},
      {"worker-link", 0, 0, G_OPTION_ARG_INT, &options.workerLink,
       "Serve one host over the peer-to-peer link on file descriptor FD", "FD"},
      {"fetch-worker", 0, 0, G_OPTION_ARG_NONE, &options.fetchWorker,
       "Run the Fetch whose arguments come on standard input", nullptr},
      {nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr}};
  std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new(nullptr), g_option_context_free);
  g_option_context_set_summary(context.get(),
                               "A worker of the Korvane quote server. korvane-server starts one\n"
                               "for each host connection and each Korvane.Quotes1.Fetch call;\n"
                               "it is not meant to be started by hand.");
  g_option_context_add_main_entries(context.get(), entries, nullptr);
  GError* error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
    std::fprintf(stderr, "%s: %s\n", g_get_prgname(), error->message);
    g_error_free(error);
    options.done = true;
    options.status = 2;
  } else if (argc > 1) {
    std::fprintf(stderr, "%s: takes no arguments: %s\n", g_get_prgname(), argv[1]);
    options.done = true;
    options.status = 2;
  } else if (version) {
    std::printf("%s %s\n", g_get_prgname(), KORVANE_VERSION);
    options.done = true;
  } else if (options.workerLink < 0 && !options.fetchWorker) {
    std::fprintf(stderr,
                 "%s: korvane-server starts this program (--worker-link or --fetch-worker)\n",
                 g_get_prgname());
    options.done = true;
    options.status = 2;
  }
  return options;
}

}  // namespace

bool IsWorkerCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--worker-link") || argument == "--fetch-worker") return true;
  }
  return false;
}

int RunWorkerProgram(int argc, char** argv, const QuoteServerFactoryMaker& makeFactory) {
  try {
    const Options options = ParseOptions(argc, argv);
    if (options.done) return options.status;
    if (options.workerLink >= 0) return RunWorker(options.workerLink, makeFactory());
    // Nobody is there to click a dialog away in the middle of a call: the
    // fetch worker always takes the headless forms, whose message boxes go
    // to the server's standard error.
    g_unsetenv("DISPLAY");
    g_unsetenv("WAYLAND_DISPLAY");
    return RunFetchWorker(makeFactory());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "korvane-worker: %s\n", failure.what());
    return 1;
  }
}

}  // namespace korvane
