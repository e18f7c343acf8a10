#pragma once

#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>

#include "bus/glib_ptr.h"
#include "bus/server_object.h"

namespace korvane {

// The server objects of one host, in its worker, on the link to the
// router. The router chooses each object's path and passes it to Create
// (Korvane.WorkerLink at the class path), checks every caller, and ends the
// objects of a host that leaves by closing the link; here the objects are
// only made, served and ended. They share this process's state, as the
// objects of one host do.
class HostObjects {
 public:
  // Publishes Create on the link at once; raises when it cannot.
  HostObjects(GDBusConnection* link, QuoteServerFactory createServer);
  ~HostObjects();

  HostObjects(const HostObjects&) = delete;
  HostObjects& operator=(const HostObjects&) = delete;

  // Ends every server object, as if released.
  void EndAll() noexcept;

 private:
  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  void Create(const char* path);

  GObjectPtr<GDBusConnection> link_;
  QuoteServerFactory createServer_;
  std::map<std::string, std::shared_ptr<ServerObject>> objects_;  // by path
  guint registration_ = 0;
};

}  // namespace korvane
