#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bus/glib_ptr.h"
#include "bus/server_object.h"
#include "ports/platform.h"
#include "quotes/failover.h"

namespace korvane {

// The arguments of Korvane.Quotes1.Fetch, checked.
struct FetchRequest {
  std::vector<std::int32_t> sites;
  std::vector<std::string> symbols;
};

// The most symbols one Fetch takes.
inline constexpr std::size_t kFetchSymbolLimit = 10000;

// Reads "(asas)": false with `error` set for an unknown, repeated or
// missing site, or too many symbols.
bool ReadFetchRequest(GVariant* parameters, FetchRequest& request, std::string& error);

// The reply of Fetch, "(aa{sv}a(ss))": one dictionary per quote, a value
// the site did not give left out, and one (symbol, reason) per problem.
GVariantPtr FetchReply(const FetchResult& result);

// The fetch worker: reads the Fetch arguments as a serialized "(asas)" on
// standard input, runs the downloads with servers from `createServer` on
// this thread's main loop, and writes the serialized reply on standard
// output. Returns the exit status: 0, or 2 for input it cannot read. A site
// found dead (not reached, or silent for `timeoutSeconds`, the servers'
// transfers' time-out) is asked no more in the call.
int RunFetchWorker(const QuoteServerFactory& createServer,
                   int timeoutSeconds = kDefaultTimeoutSeconds);

// The same for arguments already read.
int RunFetch(const std::string& input, const QuoteServerFactory& createServer,
             int timeoutSeconds = kDefaultTimeoutSeconds);

// Standard input, up to the most a Fetch's arguments can take; false when
// there was more.
bool ReadFetchInput(std::string& input);

}  // namespace korvane
