#include "bus/host_objects.h"

#include <stdexcept>
#include <utility>

#include "bus/bus_errors.h"
#include "bus/interface_info.h"

namespace korvane {

HostObjects::HostObjects(GDBusConnection* link, QuoteServerFactory createServer)
    : link_(RefObject(link)), createServer_(std::move(createServer)) {
  static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(link, kClassPath, WorkerLinkInterface(),
                                                    &vtable, this, nullptr, &error);
  if (registration_ == 0) {
    GErrorPtr owned(error);
    throw std::runtime_error(std::string("Cannot publish the class object: ") + owned->message);
  }
}

HostObjects::~HostObjects() {
  EndAll();
  g_dbus_connection_unregister_object(link_.get(), registration_);
}

void HostObjects::EndAll() noexcept {
  std::map<std::string, std::shared_ptr<ServerObject>> objects;
  objects.swap(objects_);
  for (auto& [path, object] : objects)
    object->End();
}

void HostObjects::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters,
                               GDBusMethodInvocation* invocation, gpointer self) {
  // Create is the one method of the link's interface, and GDBus lets no
  // other through.
  AnswerCall(invocation, [&] {
    const gchar* path = nullptr;
    g_variant_get(parameters, "(&o)", &path);
    static_cast<HostObjects*>(self)->Create(path);
    return GVariantPtr();
  });
}

void HostObjects::Create(const char* path) {
  auto object =
      std::make_shared<ServerObject>(link_.get(), path, createServer_,
                                     [this](ServerObject& ended) { objects_.erase(ended.Path()); });
  object->Register();
  objects_.emplace(path, std::move(object));
}

}  // namespace korvane
