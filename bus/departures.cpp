#include "bus/departures.h"

namespace korvane {
namespace {

struct Watch {
  DepartureHandler onLeft;
  gpointer data;
};

void OnNameOwnerChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer watch) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
  const gchar* name = nullptr;
  const gchar* oldOwner = nullptr;
  const gchar* newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  // A connection's unique name loses its owner once, when it leaves.
  if (name[0] == ':' && newOwner[0] == '\0') {
    const Watch* self = static_cast<const Watch*>(watch);
    self->onLeft(name, self->data);
  }
}

}  // namespace

guint WatchDepartures(GDBusConnection* connection, DepartureHandler onLeft, gpointer data) {
  return g_dbus_connection_signal_subscribe(
      connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
      "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnNameOwnerChanged,
      new Watch{onLeft, data}, [](gpointer watch) { delete static_cast<Watch*>(watch); });
}

}  // namespace korvane
