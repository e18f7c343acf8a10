// korvane-server: the quote server as the session bus starts it. It is the
// router alone; the servers run in korvane-worker processes, which alone
// carry the transfer and desktop libraries, so that the router stays small.

#include <filesystem>
#include <string>
#include <system_error>

#include "bus/service.h"
#include "platform/memory_policy.h"

namespace {

// The build tree's server starts the build tree's worker; an installed one
// finds the worker where the install put it relative to the server's own
// directory (../libexec/korvane under a plain prefix), wherever that prefix
// is.
std::string WorkerProgram() {
  const std::filesystem::path program = korvane::ProgramOfThisProcess();
  std::error_code error;
  const std::filesystem::path buildTree =
      std::filesystem::weakly_canonical(KORVANE_BUILD_DIR, error);
  if (!error && program.string().starts_with(buildTree.string() + "/")) {
    return KORVANE_WORKER_BUILD_PATH;
  }
  return (program.parent_path() / KORVANE_WORKER_FROM_BINDIR).lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  korvane::SetRouterMemoryPolicy(argv);
  return korvane::RunQuoteServerService(argc, argv, WorkerProgram);
}
