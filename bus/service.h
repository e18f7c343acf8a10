#pragma once

#include "bus/server_object.h"

namespace korvane {

// The quote server process on the session bus: publishes the class object,
// owns the name Korvane.QuoteServer and runs the main loop until the process
// has held no server object for IdleExitSeconds(), the bus goes away, or a
// SIGTERM or SIGINT arrives. Every object is ended before it returns.
// Returns the exit status of the process.
int RunQuoteServerService(const QuoteServerFactory& createServer);

}  // namespace korvane
