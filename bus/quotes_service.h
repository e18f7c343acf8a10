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
// nothing with the server objects of any host.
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

  GObjectPtr<GDBusConnection> connection_;
  std::vector<std::string> workerArgv_;
  std::function<void(std::size_t)> onRunning_;
  std::map<Call*, std::unique_ptr<Call>> running_;
  guint registration_ = 0;
};

}  // namespace korvane
