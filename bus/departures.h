#pragma once

#include <gio/gio.h>

namespace korvane {

// Called with the unique name of a connection that has left the bus.
using DepartureHandler = void (*)(const char* uniqueName, gpointer data);

// Watches the bus for connections that leave it: `onLeft` runs once for
// each, in the thread-default main context of the caller. Returns the
// subscription, for g_dbus_connection_signal_unsubscribe.
guint WatchDepartures(GDBusConnection* connection, DepartureHandler onLeft, gpointer data);

}  // namespace korvane
