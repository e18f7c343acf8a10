#include "bus/quote_server_bus.h"

#include <stdexcept>
#include <vector>

#include "bus/bus_errors.h"
#include "bus/departures.h"
#include "bus/interface_info.h"

namespace korvane {

QuoteServerBus::QuoteServerBus(GDBusConnection* connection, QuoteServerFactory createServer,
                               std::function<void(std::size_t)> onObjectCount)
    : connection_(RefObject(connection)),
      createServer_(std::move(createServer)),
      onObjectCount_(std::move(onObjectCount)) {
  // Watched from the start, before anyone can create an object: a caller
  // that leaves right after its Create is then seen leaving after it. On a
  // peer-to-peer link there is nobody else, and its end is the caller's.
  if (g_dbus_connection_get_unique_name(connection_.get()) != nullptr) {
    ownerSubscription_ = WatchDepartures(
        connection_.get(),
        [](const char* name, gpointer self) {
          static_cast<QuoteServerBus*>(self)->EndObjectsOf(name);
        },
        this);
  }
  static const GDBusInterfaceVTable vtable = {OnClassMethodCall, nullptr, nullptr, {}};
  GError* error = nullptr;
  classRegistration_ = g_dbus_connection_register_object(
      connection_.get(), kClassPath, QuoteServerClassInterface(), &vtable, this, nullptr, &error);
  if (classRegistration_ == 0) {
    GErrorPtr owned(error);
    if (ownerSubscription_ != 0) {
      g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
    }
    throw std::runtime_error(std::string("Cannot publish the class object: ") + owned->message);
  }
}

QuoteServerBus::~QuoteServerBus() {
  EndAll();
  g_dbus_connection_unregister_object(connection_.get(), classRegistration_);
  if (ownerSubscription_ != 0) {
    g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
  }
}

void QuoteServerBus::EndAll() noexcept {
  std::map<std::string, std::shared_ptr<ServerObject>> objects;
  objects.swap(objects_);
  for (auto& [path, object] : objects)
    object->End();
  if (!objects.empty()) onObjectCount_(0);
}

void QuoteServerBus::OnClassMethodCall(GDBusConnection*, const gchar* sender, const gchar*,
                                       const gchar*, const gchar*, GVariant*,
                                       GDBusMethodInvocation* invocation, gpointer self) {
  // Create is the one method of the class interface, and GDBus lets no
  // other through.
  AnswerCall(invocation, [&] { return static_cast<QuoteServerBus*>(self)->Create(sender); });
}

GVariantPtr QuoteServerBus::Create(const char* owner) {
  // A worker's one caller is the router at the other end of its link, which
  // has no name: it checks ownership itself.
  if (owner == nullptr && g_dbus_connection_get_unique_name(connection_.get()) == nullptr) {
    owner = "";
  }
  if (owner == nullptr) {
    Raise(ErrorKind::kInvalidArgument, "Only a caller with a name on the bus can own an object");
  }
  const std::string path = kServerPathPrefix + std::to_string(++lastNumber_);
  auto object = std::make_shared<ServerObject>(connection_.get(), path, owner, createServer_,
                                               [this](ServerObject& ended) { Forget(ended); });
  object->Register();
  objects_.emplace(path, std::move(object));
  g_debug("%s created for %s", path.c_str(), owner);
  onObjectCount_(objects_.size());
  return TakeVariant(g_variant_new("(o)", path.c_str()));
}

void QuoteServerBus::Forget(ServerObject& object) {
  g_debug("%s ended", object.Path().c_str());
  if (objects_.erase(object.Path()) != 0) onObjectCount_(objects_.size());
}

void QuoteServerBus::EndObjectsOf(const std::string& owner) noexcept {
  std::vector<std::shared_ptr<ServerObject>> owned;
  for (const auto& [path, object] : objects_) {
    if (object->Owner() == owner) owned.push_back(object);
  }
  for (const std::shared_ptr<ServerObject>& object : owned)
    object->End();
}

}  // namespace korvane
