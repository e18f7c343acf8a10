#pragma once

#include <gio/gio.h>

#include "bus/glib_ptr.h"
#include "bus/interface_info.h"

namespace korvane {

// How a worker hands a quote table to the router. On the bus a table of a
// large reply is hundreds of thousands of cells; sent as a "(qv)" argument
// it would be taken apart into one GVariant per cell when the router reads
// the message and put together again when it relays it. Instead the worker
// writes the table's serialised form into a sealed memory file and sends
// the file on the link; the router maps it and relays it as one value.
// Hosts never see this signal: the router turns it into the interface's
// own DownloadComplete, with the very same body.
inline constexpr char kTableHandoffSignal[] = "DownloadComplete";

// Whether `connection` can carry a table this way (file descriptors pass).
bool CanHandOffTables(GDBusConnection* connection);

// The link-private signal carrying `table`, a "(qv)", from `path`; none
// when the memory file cannot be made (the caller then sends the table
// the ordinary way).
GObjectPtr<GDBusMessage> TableHandoff(const char* path, GVariant* table);

// The "(qv)" a handoff signal carries; none, with a warning, when the
// message is not one this program's worker could have sent.
GVariantPtr TakeHandedOffTable(GDBusMessage* signal);

}  // namespace korvane
