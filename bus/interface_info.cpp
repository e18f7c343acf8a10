#include "bus/interface_info.h"

#include "bus/interface_xml.h"

namespace korvane {
namespace {

GDBusNodeInfo* InterfaceNode() {
  static GDBusNodeInfo* const node = [] {
    GError* error = nullptr;
    GDBusNodeInfo* parsed = g_dbus_node_info_new_for_xml(
        reinterpret_cast<const char*>(kQuoteServerInterfaceXml), &error);
    // The text is part of the program, so a fault in it is a build fault.
    if (parsed == nullptr) g_error("Korvane.QuoteServer.xml: %s", error->message);
    return parsed;
  }();
  return node;
}

GDBusInterfaceInfo* FindInterface(const char* name) {
  GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(InterfaceNode(), name);
  if (info == nullptr) g_error("Korvane.QuoteServer.xml does not describe %s", name);
  return info;
}

}  // namespace

GDBusInterfaceInfo* QuoteServerClassInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(kClassInterface);
  return info;
}

GDBusInterfaceInfo* QuoteServerInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(kServerInterface);
  return info;
}

GDBusInterfaceInfo* QuotesInterface() {
  static GDBusInterfaceInfo* const info = FindInterface(kQuotesInterface);
  return info;
}

}  // namespace korvane
