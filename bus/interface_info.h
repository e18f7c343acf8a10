#pragma once

#include <gio/gio.h>

namespace korvane {

inline constexpr char kBusName[] = "Korvane.QuoteServer";
inline constexpr char kClassPath[] = "/Korvane/QuoteServer";
inline constexpr char kClassInterface[] = "Korvane.QuoteServerClass";
inline constexpr char kServerInterface[] = "Korvane.QuoteServer";
inline constexpr char kServerPathPrefix[] = "/Korvane/QuoteServer/";
inline constexpr char kQuotesPath[] = "/Korvane/Quotes";
inline constexpr char kQuotesInterface[] = "Korvane.Quotes1";

// The two interfaces exactly as Korvane.QuoteServer.xml describes them: the
// file is compiled in, so what the bus introspects is what is documented.
// Both live as long as the process.
GDBusInterfaceInfo* QuoteServerClassInterface();
GDBusInterfaceInfo* QuoteServerInterface();
GDBusInterfaceInfo* QuotesInterface();

}  // namespace korvane
