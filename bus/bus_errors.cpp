#include "bus/bus_errors.h"

#include <exception>

#include "bus/variant_codec.h"

namespace korvane {

std::string BusErrorName(ErrorKind kind) {
  return "Korvane.Error." + std::string(KindName(kind));
}

BusError CurrentBusError() noexcept {
  try {
    try {
      throw;
    } catch (const Error& error) {
      return {BusErrorName(error.Kind()), MakeValidUtf8(error.what())};
    } catch (const std::exception& error) {
      return {kFailedError, MakeValidUtf8(error.what())};
    }
  } catch (...) {
    return {kFailedError, "Unknown failure"};
  }
}

void ReturnBusError(GDBusMethodInvocation* invocation, const char* name,
                    const std::string& message) noexcept {
  g_dbus_method_invocation_return_dbus_error(invocation, name, MakeValidUtf8(message).c_str());
}

void ReturnCurrentException(GDBusMethodInvocation* invocation) noexcept {
  const BusError error = CurrentBusError();
  g_dbus_method_invocation_return_dbus_error(invocation, error.name.c_str(), error.message.c_str());
}

}  // namespace korvane
