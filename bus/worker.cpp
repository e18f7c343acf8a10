#include "bus/worker.h"

#include <fcntl.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "bus/quote_server_bus.h"

namespace korvane {
namespace {

void Quit(GMainLoop* loop) {
  g_main_loop_quit(loop);
}

gboolean OnSignal(gpointer loop) {
  g_debug("Worker ending on a signal");
  Quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_CONTINUE;
}

void OnClosed(GDBusConnection*, gboolean, GError*, gpointer loop) {
  g_debug("Worker link closed: ending");
  Quit(static_cast<GMainLoop*>(loop));
}

// The link as a bus connection. The router authenticates us; the socket
// pair never leaves this user's two processes.
GObjectPtr<GDBusConnection> ConnectLink(int linkFd) {
  // Not handed on to anything this process may start.
  fcntl(linkFd, F_SETFD, FD_CLOEXEC);
  GError* error = nullptr;
  GSocket* socket = g_socket_new_from_fd(linkFd, &error);
  if (socket == nullptr) {
    GErrorPtr owned(error);
    throw std::runtime_error(std::string("No link to the router: ") + owned->message);
  }
  GObjectPtr<GSocketConnection> stream(g_socket_connection_factory_create_connection(socket));
  g_object_unref(socket);
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_sync(
      G_IO_STREAM(stream.get()), nullptr,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
      nullptr, nullptr, &error));
  if (!connection) {
    GErrorPtr owned(error);
    throw std::runtime_error(std::string("No link to the router: ") + owned->message);
  }
  return connection;
}

}  // namespace

int RunWorker(int linkFd, const QuoteServerFactory& createServer) {
  GObjectPtr<GDBusConnection> connection = ConnectLink(linkFd);
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                g_main_loop_unref);
  const gulong closed =
      g_signal_connect(connection.get(), "closed", G_CALLBACK(OnClosed), loop.get());
  const guint terminate = g_unix_signal_add(SIGTERM, OnSignal, loop.get());
  const guint interrupt = g_unix_signal_add(SIGINT, OnSignal, loop.get());
  {
    // The router's one host has no object limit of its own to watch: the
    // router keeps the count that decides when the service ends.
    QuoteServerBus bus(connection.get(), createServer, [](std::size_t) {});
    // The router's first call may already be waiting: it must find the
    // class object there.
    g_dbus_connection_start_message_processing(connection.get());
    if (!g_dbus_connection_is_closed(connection.get())) g_main_loop_run(loop.get());
    bus.EndAll();
  }
  g_source_remove(terminate);
  g_source_remove(interrupt);
  g_signal_handler_disconnect(connection.get(), closed);
  if (!g_dbus_connection_is_closed(connection.get())) {
    g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
    g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  }
  return 0;
}

}  // namespace korvane
