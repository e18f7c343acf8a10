#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bus/glib_ptr.h"

namespace korvane {

// Korvane.Quotes1 at /Korvane/Quotes: each Fetch starts a fetch worker (a
// process of its own), hands it the arguments, and answers the call with
// what the worker writes once it has ended. The service never waits for a
// worker, so a slow call holds up no other caller; and a worker shares
// nothing with the server objects of any host. A caller that leaves the bus
// ends the workers of its calls, so that they do not hold places that other
// callers are waiting for.
class QuotesService {
 public:
  // The most calls running at once.
  static constexpr std::size_t kRunningLimit = 16;

  // Publishes the object at once; raises when it cannot. `workerArgv` is
  // the command line of a fetch worker. Whenever the number of running
  // calls changes, `onRunning` is told the new one.
  QuotesService(GDBusConnection* connection, std::vector<std::string> workerArgv,
                std::function<void(std::size_t)> onRunning);
  ~QuotesService();

  QuotesService(const QuotesService&) = delete;
  QuotesService& operator=(const QuotesService&) = delete;

  // Ends every running call's worker and answers the call with an error.
  void EndAll() noexcept;
  std::size_t Running() const { return running_.size(); }

 private:
  struct Call;

  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static void OnWorkerDone(GObject* source, GAsyncResult* result, gpointer call);

  void Fetch(GDBusMethodInvocation* invocation, GVariant* parameters);
  void Finish(Call* call, GAsyncResult* result);
  // Ends the worker of each running call that `ends` picks and answers the
  // call with `reason`.
  void EndCalls(const std::function<bool(const Call&)>& ends, const char* reason) noexcept;

  GObjectPtr<GDBusConnection> connection_;
  std::vector<std::string> workerArgv_;
  std::function<void(std::size_t)> onRunning_;
  std::map<Call*, std::unique_ptr<Call>> running_;
  guint registration_ = 0;
  guint departures_ = 0;
};

}  // namespace korvane
