#include "bus/bus_call.h"

#include <utility>

#include "bus/bus_errors.h"
#include "bus/variant_codec.h"

namespace korvane {

BusCall::BusCall(GDBusConnection* connection, GObjectPtr<GDBusMessage> message,
                 std::string interface)
    : connection_(RefObject(connection)),
      message_(std::move(message)),
      interface_(std::move(interface)) {}

BusCall::~BusCall() {
  if (!answered_) ReturnError(kNoReplyError, "The call was not answered");
}

std::string_view BusCall::Path() const {
  const char* path = g_dbus_message_get_path(message_.get());
  return path != nullptr ? path : "";
}

std::string_view BusCall::Member() const {
  const char* member = g_dbus_message_get_member(message_.get());
  return member != nullptr ? member : "";
}

std::string BusCall::Signature() const {
  GVariant* parameters = Parameters();
  return parameters != nullptr ? g_variant_get_type_string(parameters) : "()";
}

void BusCall::Return(GVariant* value) noexcept {
  GObjectPtr<GDBusMessage> reply(g_dbus_message_new_method_reply(message_.get()));
  if (value != nullptr) g_dbus_message_set_body(reply.get(), value);
  Send(reply.get());
}

void BusCall::ReturnError(const char* name, const std::string& message) noexcept {
  GObjectPtr<GDBusMessage> reply(g_dbus_message_new_method_error_literal(
      message_.get(), name, MakeValidUtf8(message).c_str()));
  Send(reply.get());
}

void BusCall::ReturnCurrentException() noexcept {
  const BusError error = CurrentBusError();
  ReturnError(error.name.c_str(), error.message);
}

void BusCall::ReturnReply(GDBusMessage* reply) noexcept {
  if (reply == nullptr) {
    ReturnError(kNoReplyError, "The worker of this connection ended before it answered");
    return;
  }
  GVariant* body = g_dbus_message_get_body(reply);
  if (g_dbus_message_get_message_type(reply) != G_DBUS_MESSAGE_TYPE_ERROR) {
    Return(body);
    return;
  }
  std::string text;
  if (body != nullptr && g_variant_n_children(body) > 0) {
    GVariantPtr first(g_variant_get_child_value(body, 0));
    if (g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING)) {
      text = g_variant_get_string(first.get(), nullptr);
    }
  }
  const char* name = g_dbus_message_get_error_name(reply);
  ReturnError(name != nullptr ? name : kFailedError, text);
}

void BusCall::Send(GDBusMessage* reply) noexcept {
  if (answered_) return;
  answered_ = true;
  if ((g_dbus_message_get_flags(message_.get()) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) != 0) {
    return;
  }
  GError* error = nullptr;
  if (!g_dbus_connection_send_message(connection_.get(), reply, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                      nullptr, &error)) {
    // The caller has gone, or the bus has: nobody is waiting any more.
    GErrorPtr owned(error);
    g_debug("A reply to %s not sent: %s", Sender() != nullptr ? Sender() : "a caller",
            owned->message);
  }
}

}  // namespace korvane
