#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bus/glib_ptr.h"

namespace korvane {

// One worker process and the private peer-to-peer D-Bus connection to it,
// as the router sees them. Calls go out without waiting; replies and
// signals come back through the main loop in the order the worker sent
// them, so a signal raised before a reply is delivered before it.
class WorkerLink : public std::enable_shared_from_this<WorkerLink> {
 public:
  struct Events {
    // A signal of the worker. The message is the worker's own.
    std::function<void(GDBusMessage* signal)> onSignal;
    // The worker went away without being told to: crashed, killed, or
    // closed its end. Told once.
    std::function<void()> onLost;
  };

  // Called with the worker's reply (a method return or an error), or with
  // none when the worker ends before it answers.
  using ReplyHandler = std::function<void(GDBusMessage* reply)>;

  // Starts `program` as a worker for `host` (only used in messages); raises
  // when the process cannot be started. The link itself comes up later;
  // calls made meanwhile wait for it.
  static std::shared_ptr<WorkerLink> Start(const std::string& program, const std::string& host,
                                           Events events);
  ~WorkerLink();

  WorkerLink(const WorkerLink&) = delete;
  WorkerLink& operator=(const WorkerLink&) = delete;

  // Gives a worker started ahead of need to its host.
  void Adopt(const std::string& host, Events events) {
    host_ = host;
    events_ = std::move(events);
  }

  void Call(const std::string& path, const char* interface, std::string_view method,
            GVariant* parameters, ReplyHandler onReply);

  // Tells the worker to end: closes the link, and kills the process if it
  // is still there after a grace period. Calls still waiting for a reply
  // get none. Nothing is reported any more after this.
  void Stop() noexcept;

  pid_t Pid() const { return pid_; }

  // Worker processes of this process that have not ended yet, whether or
  // not anyone still holds their link.
  static std::size_t RunningCount();

  // How long a worker told to end has before it is killed.
  static constexpr unsigned kGraceSeconds = 5;

 private:
  struct Inbox;
  struct PendingCall {
    std::string path;
    const char* interface;  // one of the interface names, which live as long as the process
    std::string method;
    GVariantPtr parameters;
    ReplyHandler onReply;
  };

  WorkerLink(std::string host, Events events);
  void Spawn(const std::string& program);

  static void OnConnected(GObject* source, GAsyncResult* result, gpointer data);
  static void OnClosed(GDBusConnection* connection, gboolean remotePeerVanished, GError* error,
                       gpointer data);
  static void OnProcessEnded(GObject* source, GAsyncResult* result, gpointer data);
  static gboolean OnGraceOver(gpointer data);

  void Connected(GDBusConnection* connection);
  void Send(PendingCall call);
  void Deliver(std::vector<GObjectPtr<GDBusMessage>> messages);
  void Lose() noexcept;
  void FailPending() noexcept;
  void CloseLink() noexcept;

  std::string host_;
  Events events_;
  GObjectPtr<GSubprocess> process_;
  pid_t pid_ = 0;
  GObjectPtr<GCancellable> cancellable_;  // of the handshake
  GObjectPtr<GDBusConnection> connection_;
  std::shared_ptr<Inbox> inbox_;
  guint filter_ = 0;
  gulong closedHandler_ = 0;
  guint graceTimer_ = 0;
  std::vector<PendingCall> waiting_;               // made before the link came up
  std::map<std::uint32_t, ReplyHandler> replies_;  // by the serial of the call
  bool running_ = false;
  bool stopped_ = false;  // told to end, or lost: nothing is reported any more
  bool lost_ = false;     // went away untold
};

}  // namespace korvane
