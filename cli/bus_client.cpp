#include "cli/bus_client.h"

#include <gio/gio.h>

#include <memory>
#include <string>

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

// A worker that dies takes its host's objects with it, and the interface has
// no event for that: the run's object would simply fall silent. So while the
// run goes on, the object is asked now and then to keep the site it has,
// which the server answers by doing nothing; a failed answer means the
// object has ended, and says why.
class ObjectWatch {
 public:
  ObjectWatch(GDBusConnection* bus, std::string path, std::int32_t site)
      : state_(std::make_shared<State>(
            State{RefObject(bus), std::move(path), site, false, false, {}})),
        cancel_(g_cancellable_new()),
        timer_(g_timeout_add_seconds(kIntervalSeconds, Ask, this)) {}
  ~ObjectWatch() {
    g_source_remove(timer_);
    g_cancellable_cancel(cancel_.get());
  }
  ObjectWatch(const ObjectWatch&) = delete;
  ObjectWatch& operator=(const ObjectWatch&) = delete;

  bool Ended() const { return state_->ended; }
  const std::string& Why() const { return state_->why; }

 private:
  static constexpr guint kIntervalSeconds = 3;

  struct State {
    GObjectPtr<GDBusConnection> bus;
    std::string path;
    std::int32_t site;
    bool asking = false;
    bool ended = false;
    std::string why;
  };

  static gboolean Ask(gpointer self) {
    auto& watch = *static_cast<ObjectWatch*>(self);
    State& state = *watch.state_;
    // A worker busy with a transfer answers late, never falsely: one
    // question at a time, without a time-out.
    if (state.asking || state.ended) return G_SOURCE_CONTINUE;
    state.asking = true;
    g_dbus_connection_call(state.bus.get(), kBusName, state.path.c_str(), kServerInterface,
                           "SetWebSite", g_variant_new("(i)", state.site), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, G_MAXINT, watch.cancel_.get(), Answered,
                           new std::shared_ptr<State>(watch.state_));
    return G_SOURCE_CONTINUE;
  }

  static void Answered(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::shared_ptr<State>> owned(static_cast<std::shared_ptr<State>*>(data));
    State& state = **owned;
    state.asking = false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return;
    }
    const GErrorPtr failure(error);
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    g_dbus_error_strip_remote_error(error);
    state.ended = true;
    state.why = error->message;
  }

  std::shared_ptr<State> state_;
  GObjectPtr<GCancellable> cancel_;
  guint timer_;
};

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
                QuoteServerEvents& host, const bool& done, const bool& cancel) {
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
  {
    const ObjectWatch object(bus.get(), relay.path, site);
    bool cancelled = false;
    while (!done && !relay.serverGone && !object.Ended()) {
      g_main_context_iteration(nullptr, TRUE);
      // The server may have begun the next batch before this reaches it;
      // it then ends the run after that one.
      if (cancel && !cancelled && !done) {
        cancelled = true;
        Call(bus.get(), relay.path, kServerInterface, "CancelDownload", nullptr);
      }
    }
    if (object.Ended() && !relay.serverGone) {
      Raise(ErrorKind::kInvalidArgument, "korvane-server ended the run: " + object.Why());
    }
  }
  if (relay.serverGone) Raise(ErrorKind::kInvalidArgument, "korvane-server left the bus");
  if (showOriginal) Call(bus.get(), relay.path, kServerInterface, "ShowOriginal", nullptr);
  Call(bus.get(), relay.path, kServerInterface, "Release", nullptr);
}

}  // namespace korvane
