#pragma once

#include <gio/gio.h>

#include <string>

#include "bus/glib_ptr.h"
#include "util/error.h"

namespace korvane {

// "Korvane.Error.DivisionByZero", ...: how a failed call names its kind.
std::string BusErrorName(ErrorKind kind);

// A call on an object from a connection that does not own it.
inline constexpr char kAccessDeniedError[] = "Korvane.Error.AccessDenied";

// The bus's own errors that the service answers with.
inline constexpr char kUnknownObjectError[] = "org.freedesktop.DBus.Error.UnknownObject";
inline constexpr char kUnknownInterfaceError[] = "org.freedesktop.DBus.Error.UnknownInterface";
inline constexpr char kUnknownMethodError[] = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr char kUnknownPropertyError[] = "org.freedesktop.DBus.Error.UnknownProperty";
inline constexpr char kInvalidArgsError[] = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr char kLimitsExceededError[] = "org.freedesktop.DBus.Error.LimitsExceeded";
inline constexpr char kNoReplyError[] = "org.freedesktop.DBus.Error.NoReply";
inline constexpr char kFailedError[] = "org.freedesktop.DBus.Error.Failed";

// A failed call as the bus carries it.
struct BusError {
  std::string name;
  std::string message;  // valid UTF-8
};

// The error that is being handled, as a bus error: an Error by its kind,
// anything else as a plain failure. Call only from a catch block.
BusError CurrentBusError() noexcept;

// Answers an invocation with the error that is being handled. Call only
// from a catch block.
void ReturnCurrentException(GDBusMethodInvocation* invocation) noexcept;

// Answers an invocation with `message` made valid UTF-8, as the bus needs.
void ReturnBusError(GDBusMethodInvocation* invocation, const char* name,
                    const std::string& message) noexcept;

// Runs the handling of a method call and answers the invocation with what
// it returns (a GVariantPtr to the tuple of out arguments, or none) or with
// the error it raised. Nothing escapes: the callers are GDBus callbacks.
template <typename Handle>
void AnswerCall(GDBusMethodInvocation* invocation, Handle&& handle) noexcept {
  try {
    GVariantPtr result = handle();
    g_dbus_method_invocation_return_value(invocation, result.get());
  } catch (...) {
    ReturnCurrentException(invocation);
  }
}

}  // namespace korvane
