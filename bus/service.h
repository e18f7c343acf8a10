#pragma once

#include <functional>
#include <string>

namespace korvane {

// The path of the program to start as a worker; asked once, when the router
// starts.
using WorkerProgramFinder = std::function<std::string()>;

// The executable file of the running process.
std::string ProgramOfThisProcess();

// The quote server program, korvane-server. Answers --help and --version.
// Run plainly, it is the router: it publishes the class object, owns the
// name Korvane.QuoteServer, starts one worker (the program `findWorker`
// names, given --worker-link or --fetch-worker) per host connection and per
// Fetch call, and runs the main loop until the process
// has held no server object for IdleExitSeconds(), the bus goes away, or a
// SIGTERM or SIGINT arrives; every object and every worker is ended before
// it returns. Returns the exit status of the process.
int RunQuoteServerService(int argc, char** argv, const WorkerProgramFinder& findWorker);

}  // namespace korvane
