#pragma once

#include <functional>

#include "bus/server_object.h"

namespace korvane {

// What a worker's servers run on, as its program makes them.
struct WorkerServers {
  QuoteServerFactory createServer;
  // Called once from another thread when the host has gone (the router has
  // closed the link): the servers stop their transfers at once and show
  // nobody anything any more (see GLibPlatform::HostGone).
  std::function<void()> hostGone;
};

// The worker process of one host connection: the server objects of that
// host (HostObjects), on the peer-to-peer link to the router whose end is
// the file descriptor `linkFd`. Runs until the link closes (the host left,
// or the router ended) or a SIGTERM or SIGINT arrives; every object is
// ended, as if released, before it returns. A transfer running when the
// link closes is stopped at once, so that the process ends within moments
// whatever it was doing. Returns the exit status of the process.
int RunWorker(int linkFd, const WorkerServers& servers);

}  // namespace korvane
