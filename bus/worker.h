#pragma once

#include "bus/server_object.h"

namespace korvane {

// The worker process of one host connection: the server objects of that
// host, on the peer-to-peer link to the router whose end is the file
// descriptor `linkFd`. They share one process's state, as the objects of
// one host do. Runs until the link closes (the host left, or the router
// ended) or a SIGTERM or SIGINT arrives; every object is ended, as if
// released, before it returns. Returns the exit status of the process.
int RunWorker(int linkFd, const QuoteServerFactory& createServer);

}  // namespace korvane
