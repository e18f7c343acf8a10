#pragma once

namespace korvane {

// Sends the warnings of the server's own code to GLib's log under the
// korvane domain, so they reach standard error and the journal.
void InstallGLibWarningSink();

}  // namespace korvane
