#include "bus/worker_link.h"

#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/file_descriptor.h"
#include "platform/memory_policy.h"

namespace korvane {
namespace {

// The worker's end of the socket pair, as the worker finds it.
constexpr int kWorkerLinkFd = 3;

// Only touched from the main loop's thread.
std::size_t runningWorkers = 0;

template <typename T>
void DeleteAs(gpointer data) {
  delete static_cast<T*>(data);
}

std::string Cause(GSubprocess* process) {
  if (g_subprocess_get_if_signaled(process)) {
    const int signal = g_subprocess_get_term_sig(process);
    return "was killed by signal " + std::to_string(signal) + " (" + g_strsignal(signal) + ")";
  }
  return "ended with status " + std::to_string(g_subprocess_get_exit_status(process));
}

}  // namespace

// What the worker sends, collected on GDBus's own thread and handed to the
// main loop in one queue: a single queue is what keeps replies and signals
// in the order the worker sent them.
struct WorkerLink::Inbox {
  std::mutex mutex;
  std::deque<GObjectPtr<GDBusMessage>> messages;
  bool scheduled = false;
  std::weak_ptr<WorkerLink> link;
  GMainContext* context = nullptr;

  std::vector<GObjectPtr<GDBusMessage>> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<GObjectPtr<GDBusMessage>> taken;
    for (auto& message : messages)
      taken.push_back(std::move(message));
    messages.clear();
    scheduled = false;
    return taken;
  }

  // On GDBus's thread.
  static GDBusMessage* Filter(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
    if (!incoming || g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      return message;
    }
    auto& inbox = **static_cast<std::shared_ptr<Inbox>*>(data);
    std::lock_guard<std::mutex> lock(inbox.mutex);
    inbox.messages.emplace_back(message);
    if (!inbox.scheduled) {
      inbox.scheduled = true;
      // Not g_main_context_invoke: that may run the call right here, on
      // GDBus's thread, when the main loop happens not to hold its context.
      GSource* source = g_idle_source_new();
      g_source_set_callback(source, OnMessages,
                            new std::shared_ptr<Inbox>(*static_cast<std::shared_ptr<Inbox>*>(data)),
                            DeleteAs<std::shared_ptr<Inbox>>);
      g_source_attach(source, inbox.context);
      g_source_unref(source);
    }
    return nullptr;
  }

  static gboolean OnMessages(gpointer data) {
    auto& inbox = *static_cast<std::shared_ptr<Inbox>*>(data);
    if (std::shared_ptr<WorkerLink> link = inbox->link.lock()) {
      link->Deliver(inbox->Take());
    } else {
      inbox->Take();
    }
    return G_SOURCE_REMOVE;
  }
};

WorkerLink::WorkerLink(std::string host, Events events)
    : host_(std::move(host)), events_(std::move(events)), inbox_(std::make_shared<Inbox>()) {
  inbox_->context = g_main_context_ref_thread_default();
}

WorkerLink::~WorkerLink() {
  stopped_ = true;
  CloseLink();
  if (graceTimer_ != 0) g_source_remove(graceTimer_);
  g_main_context_unref(inbox_->context);
}

std::shared_ptr<WorkerLink> WorkerLink::Start(const std::string& program, const std::string& host,
                                              Events events) {
  std::shared_ptr<WorkerLink> link(new WorkerLink(host, std::move(events)));
  link->inbox_->link = link;
  link->Spawn(program);
  return link;
}

void WorkerLink::Spawn(const std::string& program) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    throw std::runtime_error(std::string("Cannot make a socket pair: ") + std::strerror(errno));
  }
  FileDescriptor routerEnd(pair[0]);
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE));
  // The launcher closes our copy of the worker's end once it is gone.
  g_subprocess_launcher_take_fd(launcher.get(), pair[1], kWorkerLinkFd);
  g_subprocess_launcher_setenv(launcher.get(), "GLIBC_TUNABLES",
                               WorkerMallocTunables(g_getenv("GLIBC_TUNABLES")).c_str(), TRUE);
  const std::string option = "--worker-link=" + std::to_string(kWorkerLinkFd);
  const gchar* const argv[] = {program.c_str(), option.c_str(), nullptr};
  GError* error = nullptr;
  process_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, &error));
  launcher.reset();
  if (!process_) {
    GErrorPtr owned(error);
    throw std::runtime_error(std::string("Cannot start a worker: ") + owned->message);
  }
  running_ = true;
  ++runningWorkers;
  pid_ = static_cast<pid_t>(std::atoi(g_subprocess_get_identifier(process_.get())));
  // The wait holds the link, so that the process is always reaped and its
  // end always told, even after the router has let go of it.
  g_subprocess_wait_async(process_.get(), nullptr, OnProcessEnded,
                          new std::shared_ptr<WorkerLink>(shared_from_this()));

  GSocket* socket = g_socket_new_from_fd(routerEnd.Get(), &error);
  if (socket == nullptr) {
    GErrorPtr owned(error);
    Stop();
    throw std::runtime_error(std::string("Cannot use the worker's socket: ") + owned->message);
  }
  routerEnd.Release();  // the socket has it now
  GObjectPtr<GSocketConnection> stream(g_socket_connection_factory_create_connection(socket));
  g_object_unref(socket);
  gchar* guid = g_dbus_generate_guid();
  cancellable_.reset(g_cancellable_new());
  // Asynchronous: the handshake needs the worker up, and the router never
  // waits for a worker.
  g_dbus_connection_new(
      G_IO_STREAM(stream.get()), guid,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_SERVER |
                                        G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_REQUIRE_SAME_USER |
                                        G_DBUS_CONNECTION_FLAGS_DELAY_MESSAGE_PROCESSING),
      nullptr, cancellable_.get(), OnConnected, new std::weak_ptr<WorkerLink>(weak_from_this()));
  g_free(guid);
}

std::size_t WorkerLink::RunningCount() {
  return runningWorkers;
}

void WorkerLink::OnConnected(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<WorkerLink>> weak(static_cast<std::weak_ptr<WorkerLink>*>(data));
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> connection(g_dbus_connection_new_finish(result, &error));
  GErrorPtr owned(error);
  std::shared_ptr<WorkerLink> link = weak->lock();
  if (!link || link->stopped_) {
    if (connection) g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
    return;
  }
  if (!connection) {
    std::fprintf(stderr, "korvane-server: no link to the worker of %s: %s\n", link->host_.c_str(),
                 owned->message);
    link->Lose();
    return;
  }
  link->Connected(connection.get());
}

void WorkerLink::Connected(GDBusConnection* connection) {
  connection_ = RefObject(connection);
  filter_ =
      g_dbus_connection_add_filter(connection, Inbox::Filter, new std::shared_ptr<Inbox>(inbox_),
                                   DeleteAs<std::shared_ptr<Inbox>>);
  closedHandler_ = g_signal_connect_data(
      connection, "closed", G_CALLBACK(OnClosed), new std::weak_ptr<WorkerLink>(weak_from_this()),
      [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WorkerLink>*>(data); },
      G_CONNECT_DEFAULT);
  g_dbus_connection_start_message_processing(connection);
  std::vector<PendingCall> waiting;
  waiting.swap(waiting_);
  for (PendingCall& call : waiting)
    Send(std::move(call));
}

void WorkerLink::Call(const std::string& path, const char* interface, std::string_view method,
                      GVariant* parameters, ReplyHandler onReply) {
  PendingCall call{path, interface, std::string(method),
                   GVariantPtr(parameters ? g_variant_ref_sink(parameters) : nullptr),
                   std::move(onReply)};
  if (stopped_) {
    call.onReply(nullptr);
  } else if (!connection_) {
    waiting_.push_back(std::move(call));
  } else {
    Send(std::move(call));
  }
}

void WorkerLink::Send(PendingCall call) {
  GObjectPtr<GDBusMessage> message(g_dbus_message_new_method_call(
      nullptr, call.path.c_str(), call.interface, call.method.c_str()));
  if (call.parameters) g_dbus_message_set_body(message.get(), call.parameters.get());
  guint32 serial = 0;
  GError* error = nullptr;
  if (!g_dbus_connection_send_message(connection_.get(), message.get(),
                                      G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, &error)) {
    GErrorPtr owned(error);
    g_warning("%s not sent to the worker of %s: %s", call.method.c_str(), host_.c_str(),
              owned->message);
    call.onReply(nullptr);
    return;
  }
  // The reply cannot be handled before this: it comes through the main
  // loop, which is busy here.
  replies_.emplace(serial, std::move(call.onReply));
}

void WorkerLink::Deliver(std::vector<GObjectPtr<GDBusMessage>> messages) {
  // A handler may let go of the link.
  std::shared_ptr<WorkerLink> self = shared_from_this();
  for (const GObjectPtr<GDBusMessage>& message : messages) {
    if (stopped_) return;
    if (g_dbus_message_get_message_type(message.get()) == G_DBUS_MESSAGE_TYPE_SIGNAL) {
      events_.onSignal(message.get());
      continue;
    }
    const auto found = replies_.find(g_dbus_message_get_reply_serial(message.get()));
    if (found == replies_.end()) continue;
    ReplyHandler onReply = std::move(found->second);
    replies_.erase(found);
    onReply(message.get());
  }
}

void WorkerLink::OnClosed(GDBusConnection*, gboolean, GError*, gpointer data) {
  std::shared_ptr<WorkerLink> link = static_cast<std::weak_ptr<WorkerLink>*>(data)->lock();
  if (!link || link->stopped_) return;
  // What the worker sent before its end comes first.
  link->Deliver(link->inbox_->Take());
  link->Lose();
}

void WorkerLink::OnProcessEnded(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<std::shared_ptr<WorkerLink>> held(
      static_cast<std::shared_ptr<WorkerLink>*>(data));
  WorkerLink& link = **held;
  link.running_ = false;
  --runningWorkers;
  if (link.graceTimer_ != 0) {
    g_source_remove(link.graceTimer_);
    link.graceTimer_ = 0;
  }
  const std::string cause = Cause(link.process_.get());
  if (link.stopped_ && !link.lost_) {
    g_debug("The worker of %s (process %d) %s", link.host_.c_str(), static_cast<int>(link.pid_),
            cause.c_str());
    return;
  }
  std::fprintf(stderr, "korvane-server: the worker of %s (process %d) %s; its objects have ended\n",
               link.host_.c_str(), static_cast<int>(link.pid_), cause.c_str());
  if (!link.stopped_) {
    link.Deliver(link.inbox_->Take());
    link.Lose();
  }
}

void WorkerLink::Lose() noexcept {
  if (stopped_) return;
  lost_ = true;
  Stop();
  if (events_.onLost) events_.onLost();
}

void WorkerLink::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  CloseLink();
  if (running_ && graceTimer_ == 0) {
    graceTimer_ = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kGraceSeconds, OnGraceOver,
                                             new std::weak_ptr<WorkerLink>(weak_from_this()),
                                             DeleteAs<std::weak_ptr<WorkerLink>>);
  }
  FailPending();
}

gboolean WorkerLink::OnGraceOver(gpointer data) {
  std::shared_ptr<WorkerLink> link = static_cast<std::weak_ptr<WorkerLink>*>(data)->lock();
  if (!link) return G_SOURCE_REMOVE;
  link->graceTimer_ = 0;
  if (link->running_) {
    std::fprintf(stderr, "korvane-server: the worker of %s (process %d) did not end; killing it\n",
                 link->host_.c_str(), static_cast<int>(link->pid_));
    g_subprocess_force_exit(link->process_.get());
  }
  return G_SOURCE_REMOVE;
}

void WorkerLink::FailPending() noexcept {
  std::vector<PendingCall> waiting;
  waiting.swap(waiting_);
  std::map<std::uint32_t, ReplyHandler> replies;
  replies.swap(replies_);
  try {
    for (PendingCall& call : waiting)
      call.onReply(nullptr);
    for (auto& [serial, onReply] : replies)
      onReply(nullptr);
  } catch (const std::exception& error) {
    g_critical("Failing the calls to the worker of %s: %s", host_.c_str(), error.what());
  }
}

void WorkerLink::CloseLink() noexcept {
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
  if (!connection_) return;
  g_dbus_connection_remove_filter(connection_.get(), filter_);
  g_signal_handler_disconnect(connection_.get(), closedHandler_);
  // The worker sees its end of the socket close, and ends.
  g_dbus_connection_close(connection_.get(), nullptr, nullptr, nullptr);
  connection_.reset();
}

}  // namespace korvane
