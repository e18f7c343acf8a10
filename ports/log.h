#pragma once

#include <string_view>

namespace korvane {

// Where the server's own code reports a failure it swallows. The code above
// the platform cannot call GLib's log, so the platform installs a sink that
// does; until then, and in programs without one, warnings go to standard
// error.
using WarningSink = void (*)(std::string_view message);

// Installs `sink` (none puts back the standard error one) and returns the
// sink it replaces.
WarningSink SetWarningSink(WarningSink sink);

void LogWarning(std::string_view message);

// Where that code says why it left a value out, which only someone looking
// for it wants to read (G_MESSAGES_DEBUG=korvane). Until the platform
// installs a sink, such messages go nowhere.
using DebugSink = void (*)(std::string_view message);
DebugSink SetDebugSink(DebugSink sink);
void LogDebug(std::string_view message);

}  // namespace korvane
