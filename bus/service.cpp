#include "bus/service.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "bus/idle_exit.h"
#include "bus/incoming_calls.h"
#include "bus/interface_info.h"
#include "bus/program_options.h"
#include "bus/quotes_service.h"
#include "bus/router.h"
#include "bus/worker_link.h"

namespace korvane {
namespace {

class Service {
 public:
  Service(GDBusConnection* connection, const std::string& workerProgram)
      : connection_(connection),
        loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref),
        idleExit_(IdleExitSeconds(), [this] { OnIdle(); }),
        router_(connection, workerProgram,
                [this](std::size_t count) {
                  objects_ = count;
                  idleExit_.ObjectCountChanged(objects_ + fetches_);
                }),
        // A Fetch running keeps the process as a server object does.
        quotes_(connection, {workerProgram, "--fetch-worker"},
                [this](std::size_t count) {
                  fetches_ = count;
                  idleExit_.ObjectCountChanged(objects_ + fetches_);
                }),
        incoming_(connection, Router::Takes,
                  [this](std::shared_ptr<BusCall> call) { router_.Handle(call); }) {}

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
    router_.EndAll();
    quotes_.EndAll();
    // The last replies and signals leave before the process does.
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
    WaitForWorkers();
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

  // Told to end, a worker ends its objects and leaves; one that is stuck is
  // killed when its grace period is over.
  static void WaitForWorkers() {
    const gint64 deadline =
        g_get_monotonic_time() + (WorkerLink::kGraceSeconds + 1) * G_USEC_PER_SEC;
    while (WorkerLink::RunningCount() != 0 && g_get_monotonic_time() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
    }
  }

  void Stop() {
    router_.EndAll();
    quotes_.EndAll();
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
  std::size_t objects_ = 0;
  std::size_t fetches_ = 0;
  Router router_;
  QuotesService quotes_;
  // Last, so that it goes first: no call reaches the others while they end.
  IncomingCalls incoming_;
  guint nameOwner_ = 0;
  bool nameAcquired_ = false;
  int status_ = 0;
};

int RunRouter(const std::string& workerProgram) {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!connection) {
    GErrorPtr owned(error);
    std::fprintf(stderr, "korvane-server: no session bus: %s\n", owned->message);
    return 1;
  }
  // Losing the bus ends the service in its own way, its objects first.
  g_dbus_connection_set_exit_on_close(connection.get(), FALSE);
  Service service(connection.get(), workerProgram);
  return service.Run();
}

constexpr char kServerSummary[] =
    "The Korvane quote server on the session bus. The bus starts it when a host\n"
    "first calls Korvane.QuoteServer; it ends by itself once it has held no server\n"
    "object for 30 seconds (KORVANE_IDLE_EXIT_SECONDS changes the wait).\n"
    "Each host connection is served by a worker process of its own, at most\n"
    "64 at once (KORVANE_HOST_LIMIT), and each Korvane.Quotes1.Fetch call by\n"
    "a fetch worker of its own.";

}  // namespace

std::string ProgramOfThisProcess() {
  gchar* path = g_file_read_link("/proc/self/exe", nullptr);
  if (path == nullptr) throw std::runtime_error("Cannot find this program's own executable");
  std::string program = path;
  g_free(path);
  return program;
}

int RunQuoteServerService(int argc, char** argv, const WorkerProgramFinder& findWorker) {
  try {
    const ProgramStart start = ReadProgramOptions(argc, argv, kServerSummary, {});
    if (start.done) return start.status;
    return RunRouter(findWorker());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "korvane-server: %s\n", failure.what());
    return 1;
  }
}

}  // namespace korvane
