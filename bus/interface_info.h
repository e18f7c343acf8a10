#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr char kBusName[] = "Korvane.QuoteServer";
inline constexpr char kClassPath[] = "/Korvane/QuoteServer";
inline constexpr char kClassInterface[] = "Korvane.QuoteServerClass";
inline constexpr char kServerInterface[] = "Korvane.QuoteServer";
inline constexpr char kServerPathPrefix[] = "/Korvane/QuoteServer/";
inline constexpr char kQuotesPath[] = "/Korvane/Quotes";
inline constexpr char kQuotesInterface[] = "Korvane.Quotes1";

// Every object on a bus has these three.
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";
inline constexpr char kIntrospectableInterface[] = "org.freedesktop.DBus.Introspectable";
inline constexpr char kPeerInterface[] = "org.freedesktop.DBus.Peer";

// The link between the router and a worker, known to those two alone: the
// router's Create(o path) of a server object at the path it has chosen,
// and the worker's DownloadComplete(h table) handing a table over in a
// memory file (bus/table_handoff.h).
inline constexpr char kWorkerLinkInterface[] = "Korvane.WorkerLink";

// The interfaces exactly as Korvane.QuoteServer.xml describes them: the
// file is compiled in, so what the bus introspects is what is documented.
// All of them live as long as the process.
GDBusInterfaceInfo* QuoteServerClassInterface();
GDBusInterfaceInfo* QuoteServerInterface();
GDBusInterfaceInfo* QuotesInterface();
GDBusInterfaceInfo* WorkerLinkInterface();

// The interfaces of an object at `path`, whether or not one lives there
// now: its own (the class object's, a server object's or the Quotes
// object's) followed by the three every object has.
std::vector<GDBusInterfaceInfo*> InterfacesAt(std::string_view path);

// The one interface at `path` with a method named `method`: what a call
// that names no interface is meant for. Null when no interface there has
// such a method, or more than one has.
const char* InterfaceOfMethod(std::string_view path, std::string_view method);

// An introspection document of an object with `interfaces` and the child
// nodes `children`, valid against the D-Bus introspection DTD.
std::string IntrospectionXml(const std::vector<GDBusInterfaceInfo*>& interfaces,
                             const std::vector<std::string>& children);

}  // namespace korvane
