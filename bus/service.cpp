#include "bus/service.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "bus/idle_exit.h"
#include "bus/interface_info.h"
#include "bus/quote_server_bus.h"

namespace korvane {
namespace {

class Service {
 public:
  Service(GDBusConnection* connection, const QuoteServerFactory& createServer)
      : connection_(connection),
        loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref),
        idleExit_(IdleExitSeconds(), [this] { OnIdle(); }),
        bus_(connection, createServer,
             [this](std::size_t count) { idleExit_.ObjectCountChanged(count); }) {}

  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int Run() {
    // The name comes last: whoever the bus hands it to finds the class
    // object already there.
    nameOwner_ =
        g_bus_own_name_on_connection(connection_, kBusName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                     OnNameAcquired, OnNameLost, this, nullptr);
    const guint terminate = g_unix_signal_add(SIGTERM, OnSignal, this);
    const guint interrupt = g_unix_signal_add(SIGINT, OnSignal, this);
    g_main_loop_run(loop_.get());
    g_source_remove(terminate);
    g_source_remove(interrupt);
    ReleaseName();
    bus_.EndAll();
    // The last replies and signals leave before the process does.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    return status_;
  }

 private:
  static void OnNameAcquired(GDBusConnection*, const gchar* name, gpointer self) {
    static_cast<Service*>(self)->nameAcquired_ = true;
    g_debug("Owning %s", name);
  }

  // Also what happens when the connection to the bus closes.
  static void OnNameLost(GDBusConnection*, const gchar* name, gpointer self) {
    auto* service = static_cast<Service*>(self);
    if (!service->nameAcquired_) {
      std::fprintf(stderr, "korvane-server: the name %s is not available\n", name);
      service->status_ = 1;
    } else {
      g_debug("Lost %s", name);
    }
    service->Stop();
  }

  static gboolean OnSignal(gpointer self) {
    g_debug("Ending on a signal");
    static_cast<Service*>(self)->Stop();
    return G_SOURCE_CONTINUE;
  }

  void OnIdle() {
    g_debug("No server object for a while: ending");
    // Given up first, so that a caller arriving now starts a new process.
    ReleaseName();
    Stop();
  }

  void Stop() {
    bus_.EndAll();
    g_main_loop_quit(loop_.get());
  }

  void ReleaseName() {
    if (nameOwner_ == 0) return;
    g_bus_unown_name(nameOwner_);
    nameOwner_ = 0;
  }

  GDBusConnection* connection_;
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop_;
  IdleExit idleExit_;
  QuoteServerBus bus_;
  guint nameOwner_ = 0;
  bool nameAcquired_ = false;
  int status_ = 0;
};

}  // namespace

int RunQuoteServerService(const QuoteServerFactory& createServer) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!connection) {
    GErrorPtr owned(error);
    std::fprintf(stderr, "korvane-server: no session bus: %s\n", owned->message);
    return 1;
  }
  // Losing the bus ends the service in its own way, its objects first.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  try {
    Service service(connection.get(), createServer);
    return service.Run();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "korvane-server: %s\n", failure.what());
    return 1;
  }
}

}  // namespace korvane
