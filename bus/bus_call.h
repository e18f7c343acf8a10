#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "bus/glib_ptr.h"

namespace korvane {

// One method call taken off the bus before GDBus dispatched it, answered
// once: with a value, with an error, or not at all when its caller asked
// for no reply. A call dropped unanswered is answered NoReply, so that no
// caller waits for its time-out.
class BusCall {
 public:
  // `interface` is the one the call names or, when it names none, the one
  // it is meant for (InterfaceOfMethod); null when there is none.
  BusCall(GDBusConnection* connection, GObjectPtr<GDBusMessage> message, std::string interface);
  ~BusCall();

  BusCall(const BusCall&) = delete;
  BusCall& operator=(const BusCall&) = delete;

  const char* Sender() const { return g_dbus_message_get_sender(message_.get()); }
  std::string_view Path() const;
  // Empty when the call names none and no interface of its object has the
  // method alone.
  const std::string& Interface() const { return interface_; }
  std::string_view Member() const;
  // The arguments: a tuple, or null for none.
  GVariant* Parameters() const { return g_dbus_message_get_body(message_.get()); }
  // "(i)", "()": the type of the arguments.
  std::string Signature() const;

  // `value` is the tuple of out arguments (a floating reference is taken
  // over), or null for none.
  void Return(GVariant* value) noexcept;
  void ReturnError(const char* name, const std::string& message) noexcept;
  // Answers with the error being handled. Call only from a catch block.
  void ReturnCurrentException() noexcept;
  // Answers with a reply from elsewhere (a worker's), as it stands: its
  // values, or its error and text; NoReply for none.
  void ReturnReply(GDBusMessage* reply) noexcept;

 private:
  void Send(GDBusMessage* reply) noexcept;

  GObjectPtr<GDBusConnection> connection_;
  GObjectPtr<GDBusMessage> message_;
  std::string interface_;
  bool answered_ = false;
};

}  // namespace korvane
