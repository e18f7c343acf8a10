#include "bus/server_object.h"

#include <stdexcept>

#include "bus/bus_errors.h"
#include "bus/interface_info.h"
#include "bus/table_handoff.h"
#include "bus/variant_codec.h"

namespace korvane {
namespace {

void DeleteWeakSelf(gpointer self) {
  delete static_cast<std::weak_ptr<ServerObject>*>(self);
}

GObjectPtr<GDBusMessage> Signal(const std::string& path, const char* member, GVariant* body) {
  GObjectPtr<GDBusMessage> signal(
      g_dbus_message_new_signal(path.c_str(), kServerInterface, member));
  if (body != nullptr) g_dbus_message_set_body(signal.get(), body);
  return signal;
}

}  // namespace

// Marks a stretch of code during which the QuoteServer is on the stack: a
// call into it, or one of its events. A call may wait in the main loop (a
// message box, say), and a Release or the host's departure dispatched
// there must not pull the server from under its own feet: its end waits for
// the last frame to leave. A download run that yields holds no frame, as
// the window keeps itself alive for it; the server then ends at once.
class ServerObject::ServerFrame {
 public:
  ServerFrame(ServerObject& object, bool insideServer)
      : object_(object), insideServer_(insideServer) {
    ++object_.serverFrames_;
  }
  ~ServerFrame() {
    if (--object_.serverFrames_ == 0 && object_.ended_) object_.FinishEnd(insideServer_);
  }
  ServerFrame(const ServerFrame&) = delete;
  ServerFrame& operator=(const ServerFrame&) = delete;

 private:
  ServerObject& object_;
  bool insideServer_;  // an event: the server's own code is further down
};

ServerObject::ServerObject(GDBusConnection* link, std::string path,
                           const QuoteServerFactory& createServer,
                           std::function<void(ServerObject&)> onEnd)
    : link_(RefObject(link)),
      path_(std::move(path)),
      onEnd_(std::move(onEnd)),
      server_(createServer(*this)) {}

ServerObject::~ServerObject() {
  ended_ = true;
  Unregister();
  server_.reset();
}

void ServerObject::Register() {
  static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
  // The registration holds only a weak reference: the object's life is the
  // worker's business.
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(
      link_.get(), path_.c_str(), QuoteServerInterface(), &vtable,
      new std::weak_ptr<ServerObject>(weak_from_this()), DeleteWeakSelf, &error);
  if (registration_ == 0) {
    // The weak reference is not freed here: newer GLib versions free it on
    // failure themselves, and the router never gives a path twice.
    GErrorPtr owned(error);
    throw std::runtime_error("Cannot publish " + path_ + ": " + owned->message);
  }
}

void ServerObject::End() noexcept {
  if (ended_) return;
  ended_ = true;
  Unregister();
  if (serverFrames_ == 0) server_.reset();
  if (onEnd_) onEnd_(*this);
}

void ServerObject::Unregister() noexcept {
  if (registration_ == 0) return;
  g_dbus_connection_unregister_object(link_.get(), registration_);
  registration_ = 0;
}

void ServerObject::FinishEnd(bool insideServer) noexcept {
  if (!server_) return;
  if (!insideServer) {
    server_.reset();
    return;
  }
  // The server raised the event we are leaving and is still running: it
  // ends once the main loop is next free.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer self) -> gboolean {
        (*static_cast<std::shared_ptr<ServerObject>*>(self))->server_.reset();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<ServerObject>(shared_from_this()),
      [](gpointer self) { delete static_cast<std::shared_ptr<ServerObject>*>(self); });
}

void ServerObject::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* method, GVariant* parameters,
                                GDBusMethodInvocation* invocation, gpointer self) {
  // Held for the call, so that a Release within it cannot free the object.
  std::shared_ptr<ServerObject> object = static_cast<std::weak_ptr<ServerObject>*>(self)->lock();
  if (!object) {
    ReturnBusError(invocation, kUnknownObjectError, "The object has ended");
    return;
  }
  AnswerCall(invocation, [&] {
    object->Dispatch(method, parameters);
    return GVariantPtr();
  });
}

void ServerObject::Dispatch(std::string_view method, GVariant* parameters) {
  struct Method {
    std::string_view name;
    void (ServerObject::*handle)(GVariant* parameters);
  };
  static constexpr Method kMethods[] = {
      {"SetWebSite", &ServerObject::SetWebSite},
      {"CancelDownload", &ServerObject::CancelDownload},
      {"StartDownload", &ServerObject::StartDownload},
      {"ShowOriginal", &ServerObject::ShowOriginal},
      {"Release", &ServerObject::Release},
  };
  for (const Method& entry : kMethods) {
    if (entry.name == method) {
      (this->*entry.handle)(parameters);
      return;
    }
  }
  // GDBus only lets through what the interface describes, so this is a
  // method described but not built.
  throw std::logic_error("No handler for " + std::string(method));
}

void ServerObject::SetWebSite(GVariant* parameters) {
  gint32 webSite = 0;
  g_variant_get(parameters, "(i)", &webSite);
  ServerFrame frame(*this, false);
  server_->SetWebSite(webSite);
}

void ServerObject::CancelDownload(GVariant*) {
  ServerFrame frame(*this, false);
  server_->CancelDownload();
}

void ServerObject::StartDownload(GVariant* parameters) {
  GVariantPtr argument(g_variant_get_child_value(parameters, 0));
  const Variant vSymbols = DecodeVariant(argument.get());
  ServerFrame frame(*this, false);
  server_->StartDownload(vSymbols);
}

void ServerObject::ShowOriginal(GVariant*) {
  ServerFrame frame(*this, false);
  server_->ShowOriginal();
}

void ServerObject::Release(GVariant*) {
  End();
}

void ServerObject::StatusChange(const std::string& txtStatus) {
  if (ended_) return;
  ServerFrame frame(*this, true);
  Send(Signal(path_, "StatusChange", g_variant_new("(s)", MakeValidUtf8(txtStatus).c_str())).get());
}

void ServerObject::DownloadComplete(const Variant& vQuotes) {
  if (ended_) return;
  ServerFrame frame(*this, true);
  GVariantPtr table = EncodeVariant(vQuotes);
  // The router relays the table to the host unchanged, without taking it
  // apart, when it comes in a memory file.
  GObjectPtr<GDBusMessage> handoff;
  if (CanHandOffTables(link_.get())) handoff = TableHandoff(path_.c_str(), table.get());
  Send(handoff ? handoff.get()
               : Signal(path_, "DownloadComplete", g_variant_new("(@(qv))", table.get())).get());
}

void ServerObject::DownloadAllDone() {
  if (ended_) return;
  ServerFrame frame(*this, true);
  Send(Signal(path_, "DownloadAllDone", nullptr).get());
}

void ServerObject::Send(GDBusMessage* signal) {
  GError* error = nullptr;
  if (g_dbus_connection_send_message(link_.get(), signal, G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr,
                                     &error)) {
    return;
  }
  GErrorPtr owned(error);
  // A closed link means the host has gone and this worker is ending: a
  // line for each event nobody can receive any more would say nothing new.
  if (!g_dbus_connection_is_closed(link_.get())) {
    g_warning("%s: %s not sent: %s", path_.c_str(), g_dbus_message_get_member(signal),
              owned->message);
  }
}

}  // namespace korvane
