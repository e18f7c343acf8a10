#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bus/glib_ptr.h"
#include "bus/worker_link.h"

namespace korvane {

// The service as the bus sees it: the class object and every server object,
// each of them living in the worker process of the connection that created
// it. It numbers the objects across all workers, checks who calls, forwards
// calls to the owner's worker and its signals back to the owner, and never
// waits for a worker: one host's slow request holds up nobody else.
class Router {
 public:
  // Publishes the class object at once; raises when it cannot. `program`
  // is the executable started as a worker. Whenever the number of server
  // objects changes, `onObjectCount` is told the new one.
  Router(GDBusConnection* connection, std::string program,
         std::function<void(std::size_t)> onObjectCount);
  ~Router();

  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Ends every object and tells every worker to end.
  void EndAll() noexcept;

 private:
  // A host connection and its worker.
  struct Host {
    std::shared_ptr<WorkerLink> worker;
    std::map<std::string, std::uint64_t> numbers;  // the worker's paths to ours
  };
  struct Object {
    std::string owner;
    std::string workerPath;
  };

  static gchar** OnEnumerate(GDBusConnection* connection, const gchar* sender, const gchar* path,
                             gpointer self);
  static GDBusInterfaceInfo** OnIntrospect(GDBusConnection* connection, const gchar* sender,
                                           const gchar* path, const gchar* node, gpointer self);
  static const GDBusInterfaceVTable* OnDispatch(GDBusConnection* connection, const gchar* sender,
                                                const gchar* path, const gchar* interface,
                                                const gchar* node, gpointer* callData,
                                                gpointer self);
  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);

  void Create(GDBusMethodInvocation* invocation, const char* sender);
  void Created(const std::string& owner, GDBusMethodInvocation* invocation, GDBusMessage* reply);
  void Forward(GDBusMethodInvocation* invocation, const std::string& path, const char* method,
               GVariant* parameters);
  void Released(const std::string& owner, std::uint64_t number);
  Host& HostOf(const std::string& owner);
  std::shared_ptr<WorkerLink> TakeSpare(const std::string& owner, WorkerLink::Events events);
  void StartSpare() noexcept;
  void RelaySignal(const std::string& owner, GDBusMessage* signal);
  void EndHost(const std::string& owner, bool workerLost) noexcept;
  void CountChanged();

  GObjectPtr<GDBusConnection> connection_;
  std::string program_;
  std::function<void(std::size_t)> onObjectCount_;
  std::map<std::string, Host> hosts_;  // by unique bus name
  // A worker started before anyone needs it, so that a new host's Create
  // does not wait for a process to start.
  std::shared_ptr<WorkerLink> spare_;
  std::map<std::uint64_t, Object> objects_;  // by number
  std::uint64_t lastNumber_ = 0;             // numbers are never given twice
  bool stopping_ = false;                    // no new spare once the service ends
  guint registration_ = 0;
  guint ownerSubscription_ = 0;
};

}  // namespace korvane
