#pragma once

#include <functional>

#include "bus/worker.h"

namespace korvane {

// Makes what a worker's servers run on (the platform, say).
using WorkerServersMaker = std::function<WorkerServers()>;

// The worker program, korvane-worker, which the router starts and nobody
// else: with --worker-link=FD it serves one host over the peer-to-peer link
// on that descriptor; with --fetch-worker it runs the one Fetch whose
// arguments come on standard input. Answers --help and --version. Returns
// the exit status of the process.
int RunWorkerProgram(int argc, char** argv, const WorkerServersMaker& makeServers);

// Whether a command line is one the router starts a worker with.
bool IsWorkerCommandLine(int argc, char** argv);

}  // namespace korvane
