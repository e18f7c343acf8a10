#include "bus/worker.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "bus/host_objects.h"
#include "platform/file_descriptor.h"

namespace korvane {
namespace {

// Tells at once when the router closes its end of the link, even while the
// main thread is held in a transfer: GDBus says so only once the main loop
// runs again, which for a request to a slow site can be a minute later.
class LinkWatch {
 public:
  // `onClosed` runs on the watching thread.
  LinkWatch(int linkFd, std::function<void()> onClosed)
      : link_(fcntl(linkFd, F_DUPFD_CLOEXEC, 0)), wake_(eventfd(0, EFD_CLOEXEC)) {
    if (link_.IsOpen() && wake_.IsOpen()) {
      thread_ = std::thread([this, onClosed = std::move(onClosed)] { Watch(onClosed); });
    }
  }
  ~LinkWatch() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    WriteAll(wake_.Get(), std::string_view(reinterpret_cast<const char*>(&one), sizeof one));
    thread_.join();
  }
  LinkWatch(const LinkWatch&) = delete;
  LinkWatch& operator=(const LinkWatch&) = delete;

 private:
  // Only the end of the peer's writing is asked for: the messages on the
  // link are GDBus's to read.
  void Watch(const std::function<void()>& onClosed) {
    pollfd watched[2] = {{link_.Get(), POLLRDHUP, 0}, {wake_.Get(), POLLIN, 0}};
    for (;;) {
      if (poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0) return;
      if ((watched[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        onClosed();
        return;
      }
    }
  }

  FileDescriptor link_;  // a duplicate: GDBus owns the link itself
  FileDescriptor wake_;
  std::thread thread_;
};

// What the main loop's callbacks reach.
struct Worker {
  GMainLoop* loop;
  HostObjects* objects;
};

gboolean OnSignal(gpointer worker) {
  g_debug("Worker ending on a signal");
  g_main_loop_quit(static_cast<Worker*>(worker)->loop);
  return G_SOURCE_CONTINUE;
}

// The host has gone, or the router has. The objects end here and now, even
// when a download run is what dispatched this: it stops after its batch
// instead of going on through every batch for nobody.
void OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
  g_debug("Worker link closed: ending");
  auto* worker = static_cast<Worker*>(data);
  if (worker->objects != nullptr) worker->objects->EndAll();
  g_main_loop_quit(worker->loop);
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

int RunWorker(int linkFd, const WorkerServers& servers) {
  const LinkWatch watch(linkFd, [&servers] {
    servers.hostGone();
    // The main loop may be asleep; GDBus's own word of the end follows.
    g_main_context_wakeup(nullptr);
  });
  GObjectPtr<GDBusConnection> connection = ConnectLink(linkFd);
  std::unique_ptr<GMainLoop, decltype(&g_main_loop_unref)> loop(g_main_loop_new(nullptr, FALSE),
                                                                g_main_loop_unref);
  Worker worker{loop.get(), nullptr};
  const gulong closed = g_signal_connect(connection.get(), "closed", G_CALLBACK(OnClosed), &worker);
  const guint terminate = g_unix_signal_add(SIGTERM, OnSignal, &worker);
  const guint interrupt = g_unix_signal_add(SIGINT, OnSignal, &worker);
  {
    HostObjects objects(connection.get(), servers.createServer);
    worker.objects = &objects;
    // The router's first call may already be waiting: it must find the
    // class object there.
    g_dbus_connection_start_message_processing(connection.get());
    if (!g_dbus_connection_is_closed(connection.get())) g_main_loop_run(loop.get());
    objects.EndAll();
    worker.objects = nullptr;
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
