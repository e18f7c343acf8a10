#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bus/glib_ptr.h"
#include "bus/server_object.h"

namespace korvane {

// The class object on a bus connection and the server objects it has
// created: it numbers them, and ends those of a connection that leaves.
class QuoteServerBus {
 public:
  // Publishes the class object at once; raises when it cannot. Whenever the
  // number of server objects changes, `onObjectCount` is told the new one.
  QuoteServerBus(GDBusConnection* connection, QuoteServerFactory createServer,
                 std::function<void(std::size_t)> onObjectCount);
  ~QuoteServerBus();

  QuoteServerBus(const QuoteServerBus&) = delete;
  QuoteServerBus& operator=(const QuoteServerBus&) = delete;

  // Ends every server object, as when the process ends.
  void EndAll() noexcept;

 private:
  static void OnClassMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self);

  GVariantPtr Create(const char* owner);
  void Forget(ServerObject& object);
  void EndObjectsOf(const std::string& owner) noexcept;

  GObjectPtr<GDBusConnection> connection_;
  QuoteServerFactory createServer_;
  std::function<void(std::size_t)> onObjectCount_;
  std::map<std::string, std::shared_ptr<ServerObject>> objects_;  // by path
  std::uint64_t lastNumber_ = 0;                                  // numbers are never given twice
  guint classRegistration_ = 0;
  guint ownerSubscription_ = 0;
};

}  // namespace korvane
