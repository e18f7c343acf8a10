#pragma once

#include <functional>

#include "bus/server_object.h"

namespace korvane {

// Makes the QuoteServer factory of a worker, with whatever the servers need
// (the platform, say). Only a worker calls it, so the router itself never
// loads a desktop or a transfer library.
using QuoteServerFactoryMaker = std::function<QuoteServerFactory()>;

// The quote server program. Answers --help and --version. Run plainly, it
// is the router: it publishes the class object, owns the name
// Korvane.QuoteServer, starts one worker (this same program, with a hidden
// option) per host connection, and runs the main loop until the process has
// held no server object for IdleExitSeconds(), the bus goes away, or a
// SIGTERM or SIGINT arrives; every object and every worker is ended before
// it returns. Returns the exit status of the process.
int RunQuoteServerService(int argc, char** argv, const QuoteServerFactoryMaker& makeFactory);

}  // namespace korvane
