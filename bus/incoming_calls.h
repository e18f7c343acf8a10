#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string_view>

#include "bus/bus_call.h"

namespace korvane {

// Every method call that reaches the service passes here first, on GDBus's
// own thread, before GDBus dispatches it.
//
// A call that names no interface (the D-Bus specification allows that)
// gets the one interface of its object that has the method: GDBus would
// refuse it. The calls on the paths that `takes` chooses are taken away
// from GDBus altogether and handed to `handle` on the main loop of the
// thread that made this, each in its own turn with everything else GDBus
// dispatches there, so that a call and a departure of its caller keep
// their order.
class IncomingCalls {
 public:
  using Takes = bool (*)(std::string_view path);
  using Handler = std::function<void(std::shared_ptr<BusCall> call)>;

  IncomingCalls(GDBusConnection* connection, Takes takes, Handler handle);
  ~IncomingCalls();

  IncomingCalls(const IncomingCalls&) = delete;
  IncomingCalls& operator=(const IncomingCalls&) = delete;

 private:
  struct State;
  struct Taken;

  static GDBusMessage* Filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer state);
  static gboolean Dispatch(gpointer taken);

  GObjectPtr<GDBusConnection> connection_;
  std::shared_ptr<State> state_;
  guint filter_ = 0;
};

}  // namespace korvane
