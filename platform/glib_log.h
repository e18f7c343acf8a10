#pragma once

namespace korvane {

// Sends the warnings and debug messages of the server's own code and the
// common columns to GLib's log under the korvane domain, so they reach
// standard error and the journal (debug messages with
// G_MESSAGES_DEBUG=korvane).
void InstallGLibWarningSink();

}  // namespace korvane
