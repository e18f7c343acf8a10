#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bus/glib_ptr.h"
#include "support/temp_dir.h"

namespace korvane::testing_support {

// A session bus of the test's own: a dbus-daemon on a socket in a scratch
// directory, whose one service directory holds the servers it may start.
// Servers it starts write their standard error to a log in that directory.
class PrivateBus {
 public:
  // `environment` is added to what the daemon, and so the server it starts,
  // inherits.
  explicit PrivateBus(const std::string& serviceDirectory,
                      const std::map<std::string, std::string>& environment = {});
  ~PrivateBus();

  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  // A new client connection to the bus.
  GObjectPtr<GDBusConnection> Connect() const;

  // What the servers and the daemon wrote to standard error.
  std::string Log() const;

  // The address to hand to clients, as DBUS_SESSION_BUS_ADDRESS.
  const std::string& Address() const { return address_; }

 private:
  TempDir directory_;
  GObjectPtr<GSubprocess> daemon_;
  std::string address_;
};

// The outcome of a call: its out arguments, or the D-Bus error name and text.
struct Reply {
  GVariantPtr value;
  std::string error;
  std::string message;
  bool Ok() const { return error.empty(); }
};

// Calls `method` on the bus name Korvane.QuoteServer. `parameters` may be a
// floating reference or null; `interface` may be null, and the call then
// names none, as the D-Bus specification allows.
Reply Call(GDBusConnection* connection, const std::string& path, const char* interface,
           const char* method, GVariant* parameters = nullptr);

// A call whose reply is awaited on this thread's main context.
struct PendingReply {
  bool done = false;
  Reply reply;
};
std::shared_ptr<PendingReply> CallLater(GDBusConnection* connection, const std::string& path,
                                        const char* interface, const char* method,
                                        GVariant* parameters = nullptr);

// Calls a method of the bus daemon itself.
Reply CallBus(GDBusConnection* connection, const char* method, GVariant* parameters);

// Records the Korvane.QuoteServer signals that reach one connection.
class SignalLog {
 public:
  explicit SignalLog(GDBusConnection* connection);
  ~SignalLog();

  SignalLog(const SignalLog&) = delete;
  SignalLog& operator=(const SignalLog&) = delete;

  struct Entry {
    std::string path;
    std::string member;
    GVariantPtr parameters;
  };
  const std::vector<Entry>& Entries() const { return entries_; }

  // "StatusChange Idle", "DownloadAllDone", "DownloadComplete" per entry.
  std::vector<std::string> Summary() const;

  // Waits until `count` signals have arrived.
  bool WaitForCount(std::size_t count);

 private:
  static void OnSignal(GDBusConnection* connection, const gchar* sender, const gchar* path,
                       const gchar* interface, const gchar* signal, GVariant* parameters,
                       gpointer self);

  GDBusConnection* connection_;
  guint subscription_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace korvane::testing_support
