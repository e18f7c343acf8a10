#include "cli/bus_client.h"

#include <gio/gio.h>

#include "bus/glib_ptr.h"
#include "bus/interface_info.h"
#include "bus/variant_codec.h"

namespace korvane {
namespace {

constexpr int kCallTimeoutMs = 120000;  // activation included

[[noreturn]] void Fail(GError* error, const std::string& what) {
  const GErrorPtr owned(error);
  g_dbus_error_strip_remote_error(error);
  Raise(ErrorKind::kInvalidArgument, what + ": " + error->message);
}

GVariantPtr Call(GDBusConnection* bus, const std::string& path, const char* interface,
                 const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kBusName, path.c_str(), interface, method, parameters,
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) Fail(error, method);
  return GVariantPtr(reply);
}

// The object's events, as the bus delivers them to its owner.
struct Relay {
  QuoteServerEvents& host;
  std::string path;
  bool serverGone = false;
};

void OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* member,
              GVariant* parameters, gpointer data) {
  auto& relay = *static_cast<Relay*>(data);
  if (relay.path != path) return;
  const std::string name = member;
  try {
    if (name == "StatusChange" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
      const gchar* text = nullptr;
      g_variant_get(parameters, "(&s)", &text);
      relay.host.StatusChange(text);
    } else if (name == "DownloadComplete") {
      const GVariantPtr table(g_variant_get_child_value(parameters, 0));
      relay.host.DownloadComplete(DecodeVariant(table.get()));
    } else if (name == "DownloadAllDone") {
      relay.host.DownloadAllDone();
    }
  } catch (const std::exception& failure) {
    g_printerr("korvane: cannot read the event %s: %s\n", member, failure.what());
  }
}

void OnServerVanished(GDBusConnection*, const gchar*, gpointer data) {
  static_cast<Relay*>(data)->serverGone = true;
}

// Runs `undo` when the scope ends, however it ends.
template <typename Undo>
class OnExit {
 public:
  explicit OnExit(Undo undo) : undo_(std::move(undo)) {}
  ~OnExit() { undo_(); }
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;

 private:
  Undo undo_;
};

}  // namespace

void RunOverBus(std::int32_t site, const Variant& symbols, bool showOriginal,
                QuoteServerEvents& host, const bool& done) {
  GError* error = nullptr;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) Fail(error, "cannot reach the session bus");

  Relay relay{host, {}, false};
  // Signals come to the owner alone, so every one on this connection from
  // the server's path is ours; subscribing first loses none of them.
  const guint subscription = g_dbus_connection_signal_subscribe(
      bus.get(), nullptr, kServerInterface, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      OnSignal, &relay, nullptr);
  // The connection is the process's shared one and outlives this call, so
  // nothing that points at `relay` may stay on it.
  const OnExit unsubscribe([&] { g_dbus_connection_signal_unsubscribe(bus.get(), subscription); });
  const GVariantPtr created = Call(bus.get(), kClassPath, kClassInterface, "Create", nullptr);
  const gchar* path = nullptr;
  g_variant_get(created.get(), "(&o)", &path);
  relay.path = path;
  const guint watch =
      g_bus_watch_name_on_connection(bus.get(), kBusName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
                                     OnServerVanished, &relay, nullptr);
  const OnExit unwatch([&] { g_bus_unwatch_name(watch); });
  Call(bus.get(), relay.path, kServerInterface, "SetWebSite", g_variant_new("(i)", site));
  const GVariantPtr encoded = EncodeVariant(symbols);
  Call(bus.get(), relay.path, kServerInterface, "StartDownload",
       g_variant_new("(@(qv))", encoded.get()));
  while (!done && !relay.serverGone)
    g_main_context_iteration(nullptr, TRUE);
  if (relay.serverGone) Raise(ErrorKind::kInvalidArgument, "korvane-server left the bus");
  if (showOriginal) Call(bus.get(), relay.path, kServerInterface, "ShowOriginal", nullptr);
  Call(bus.get(), relay.path, kServerInterface, "Release", nullptr);
}

}  // namespace korvane
