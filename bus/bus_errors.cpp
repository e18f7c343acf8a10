#include "bus/bus_errors.h"

#include <exception>

#include "bus/variant_codec.h"

namespace korvane {

std::string BusErrorName(ErrorKind kind) {
  return "Korvane.Error." + std::string(KindName(kind));
}

void ReturnBusError(GDBusMethodInvocation* invocation, const char* name,
                    const std::string& message) noexcept {
  g_dbus_method_invocation_return_dbus_error(invocation, name, MakeValidUtf8(message).c_str());
}

void ReturnCurrentException(GDBusMethodInvocation* invocation) noexcept {
  try {
    throw;
  } catch (const Error& error) {
    ReturnBusError(invocation, BusErrorName(error.Kind()).c_str(), error.what());
  } catch (const std::exception& error) {
    ReturnBusError(invocation, "org.freedesktop.DBus.Error.Failed", error.what());
  } catch (...) {
    ReturnBusError(invocation, "org.freedesktop.DBus.Error.Failed", "Unknown failure");
  }
}

}  // namespace korvane
