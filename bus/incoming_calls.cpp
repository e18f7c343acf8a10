#include "bus/incoming_calls.h"

#include <string>
#include <utility>

#include "bus/interface_info.h"

namespace korvane {

// What the filter on GDBus's thread and the main loop share. Only the main
// loop's thread touches `handle`; the filter reads the rest, which never
// changes.
struct IncomingCalls::State {
  State(GDBusConnection* connection, Takes takes, Handler handle)
      : connection(RefObject(connection)),
        context(g_main_context_ref_thread_default()),
        takes(takes),
        handle(std::move(handle)) {}
  // The filter may still run after it has been removed; the state goes
  // with the last call it took.
  ~State() { g_main_context_unref(context); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  GObjectPtr<GDBusConnection> connection;
  GMainContext* context;
  Takes takes;
  Handler handle;  // empty once the IncomingCalls has gone
};

// A call on its way from the filter to the main loop.
struct IncomingCalls::Taken {
  std::shared_ptr<State> state;
  GObjectPtr<GDBusMessage> message;
  std::string interface;
};

IncomingCalls::IncomingCalls(GDBusConnection* connection, Takes takes, Handler handle)
    : connection_(RefObject(connection)),
      state_(std::make_shared<State>(connection, takes, std::move(handle))) {
  filter_ = g_dbus_connection_add_filter(
      connection, Filter, new std::shared_ptr<State>(state_),
      [](gpointer state) { delete static_cast<std::shared_ptr<State>*>(state); });
}

IncomingCalls::~IncomingCalls() {
  g_dbus_connection_remove_filter(connection_.get(), filter_);
  // Calls already on their way find nobody, and are answered NoReply.
  state_->handle = nullptr;
}

GDBusMessage* IncomingCalls::Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                    gpointer data) {
  if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
    return message;
  }
  const std::shared_ptr<State>& state = *static_cast<std::shared_ptr<State>*>(data);
  const char* path = g_dbus_message_get_path(message);
  const char* member = g_dbus_message_get_member(message);
  if (path == nullptr || member == nullptr) return message;
  const char* named = g_dbus_message_get_interface(message);
  const char* interface = named != nullptr ? named : InterfaceOfMethod(path, member);
  if (state->takes(path)) {
    auto* taken =
        new Taken{state, GObjectPtr<GDBusMessage>(message), interface != nullptr ? interface : ""};
    // Not g_main_context_invoke: that may run the call right here, on
    // GDBus's thread. The priority is the one GDBus dispatches its own
    // calls and signals at, so that the order of arrival holds among all.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, Dispatch, taken,
                          [](gpointer taken) { delete static_cast<Taken*>(taken); });
    g_source_attach(source, state->context);
    g_source_unref(source);
    return nullptr;
  }
  if (named != nullptr || interface == nullptr) return message;
  // A received message is locked; the copy can take the interface.
  GDBusMessage* copy = g_dbus_message_copy(message, nullptr);
  g_object_unref(message);
  if (copy != nullptr) g_dbus_message_set_interface(copy, interface);
  return copy;
}

gboolean IncomingCalls::Dispatch(gpointer data) {
  Taken& taken = *static_cast<Taken*>(data);
  auto call = std::make_shared<BusCall>(taken.state->connection.get(), std::move(taken.message),
                                        std::move(taken.interface));
  if (taken.state->handle) taken.state->handle(std::move(call));
  return G_SOURCE_REMOVE;
}

}  // namespace korvane
