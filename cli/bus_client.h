#pragma once

#include <cstdint>
#include <string>

#include "server/quote_server.h"

namespace korvane {

// Runs one download through korvane-server on the session bus (which starts
// it when needed): creates a server object, chooses the site, hands over the
// symbols, relays the object's events to `host` until the run has ended
// (`done`), cancelling it once `cancel` is set, optionally shows the last
// reply, and releases the object. A failing call raises Error with the
// server's message.
void RunOverBus(std::int32_t site, const Variant& symbols, bool showOriginal,
                QuoteServerEvents& host, const bool& done, const bool& cancel);

}  // namespace korvane
