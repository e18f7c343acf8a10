#include "bus/router.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/bus_errors.h"
#include "bus/departures.h"
#include "bus/interface_info.h"
#include "bus/table_handoff.h"
#include "platform/memory_policy.h"

namespace korvane {
namespace {

constexpr char kUnknownObjectError[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char kNoReplyError[] = "org.freedesktop.DBus.Error.NoReply";
constexpr char kFailedError[] = "org.freedesktop.DBus.Error.Failed";

// The number of a server object's path node: "12" is 12; anything that
// this service could not have written ("012", "x") is none.
std::uint64_t NodeNumber(std::string_view node) {
  std::uint64_t number = 0;
  const auto [end, failure] = std::from_chars(node.data(), node.data() + node.size(), number);
  if (failure != std::errc() || end != node.data() + node.size() || number == 0 ||
      node.front() == '0') {
    return 0;
  }
  return number;
}

std::string PathOf(std::uint64_t number) {
  return kServerPathPrefix + std::to_string(number);
}

GDBusInterfaceInfo** InterfaceList(GDBusInterfaceInfo* info) {
  auto** list = g_new0(GDBusInterfaceInfo*, 2);
  list[0] = g_dbus_interface_info_ref(info);
  return list;
}

// Answers the host with the worker's answer, which is the server's own.
void Answer(GDBusMethodInvocation* invocation, GDBusMessage* reply) noexcept {
  if (reply == nullptr) {
    ReturnBusError(invocation, kNoReplyError,
                   "The worker of this connection ended before it answered");
    return;
  }
  GVariant* body = g_dbus_message_get_body(reply);
  if (g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    std::string text;
    if (body != nullptr && g_variant_n_children(body) > 0) {
      GVariantPtr first(g_variant_get_child_value(body, 0));
      if (g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING)) {
        text = g_variant_get_string(first.get(), nullptr);
      }
    }
    g_dbus_method_invocation_return_dbus_error(invocation, g_dbus_message_get_error_name(reply),
                                               text.c_str());
    return;
  }
  g_dbus_method_invocation_return_value(invocation, body);
}

}  // namespace

Router::Router(GDBusConnection* connection, std::string program,
               std::function<void(std::size_t)> onObjectCount)
    : connection_(RefObject(connection)),
      program_(std::move(program)),
      onObjectCount_(std::move(onObjectCount)) {
  // Watched from the start, before anyone can create an object: a caller
  // that leaves right after its Create is then seen leaving after it.
  ownerSubscription_ = WatchDepartures(
      connection_.get(),
      [](const char* name, gpointer self) { static_cast<Router*>(self)->EndHost(name, false); },
      this);
  // One subtree holds the class object and every server object: an object
  // that has ended answers as such, whichever worker it lived in.
  static const GDBusSubtreeVTable vtable = {OnEnumerate, OnIntrospect, OnDispatch, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_subtree(
      connection_.get(), kClassPath, &vtable, G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES,
      this, nullptr, &error);
  if (registration_ == 0) {
    GErrorPtr owned(error);
    g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
    throw std::runtime_error(std::string("Cannot publish the class object: ") + owned->message);
  }
  StartSpare();
}

Router::~Router() {
  EndAll();
  g_dbus_connection_unregister_subtree(connection_.get(), registration_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
}

void Router::EndAll() noexcept {
  stopping_ = true;
  if (spare_) std::exchange(spare_, nullptr)->Stop();
  std::vector<std::string> owners;
  for (const auto& [owner, host] : hosts_)
    owners.push_back(owner);
  for (const std::string& owner : owners)
    EndHost(owner, false);
}

gchar** Router::OnEnumerate(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
  const auto& objects = static_cast<Router*>(self)->objects_;
  auto** nodes = g_new0(gchar*, objects.size() + 1);
  std::size_t i = 0;
  for (const auto& [number, object] : objects)
    nodes[i++] = g_strdup(std::to_string(number).c_str());
  return nodes;
}

GDBusInterfaceInfo** Router::OnIntrospect(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar* node, gpointer self) {
  if (node == nullptr) return InterfaceList(QuoteServerClassInterface());
  const std::uint64_t number = NodeNumber(node);
  // An object that has ended still takes calls, to say that it has ended.
  if (number == 0 || number > static_cast<Router*>(self)->lastNumber_) return nullptr;
  return InterfaceList(QuoteServerInterface());
}

const GDBusInterfaceVTable* Router::OnDispatch(GDBusConnection*, const gchar*, const gchar*,
                                               const gchar*, const gchar*, gpointer* callData,
                                               gpointer self) {
  static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
  *callData = self;
  return &vtable;
}

void Router::OnMethodCall(GDBusConnection*, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer self) {
  auto* router = static_cast<Router*>(self);
  try {
    if (std::string_view(path) == kClassPath) {
      // Create is the one method of the class interface, and GDBus lets no
      // other through.
      router->Create(invocation, sender);
      return;
    }
    if (std::string_view(interface) != kServerInterface) {
      ReturnBusError(invocation, "org.freedesktop.DBus.Error.UnknownInterface",
                     std::string("No interface ") + interface + " at " + path);
      return;
    }
    router->Forward(invocation, path, method, parameters);
  } catch (...) {
    ReturnCurrentException(invocation);
  }
}

void Router::Create(GDBusMethodInvocation* invocation, const char* sender) {
  if (sender == nullptr) {
    Raise(ErrorKind::kInvalidArgument, "Only a caller with a name on the bus can own an object");
  }
  const std::string owner = sender;
  Host& host = HostOf(owner);
  host.worker->Call(
      kClassPath, kClassInterface, "Create", nullptr,
      [this, owner, invocation](GDBusMessage* reply) { Created(owner, invocation, reply); });
}

void Router::Created(const std::string& owner, GDBusMethodInvocation* invocation,
                     GDBusMessage* reply) {
  if (reply == nullptr || g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    Answer(invocation, reply);
    return;
  }
  const auto host = hosts_.find(owner);
  GVariant* body = g_dbus_message_get_body(reply);
  if (host == hosts_.end() || body == nullptr ||
      !g_variant_is_of_type(body, G_VARIANT_TYPE("(o)"))) {
    ReturnBusError(invocation, kFailedError, "The worker of this connection gave no object");
    return;
  }
  const gchar* workerPath = nullptr;
  g_variant_get(body, "(&o)", &workerPath);
  const std::uint64_t number = ++lastNumber_;
  objects_.emplace(number, Object{owner, workerPath});
  host->second.numbers.emplace(workerPath, number);
  const std::string path = PathOf(number);
  g_debug("%s created for %s as %s of process %d", path.c_str(), owner.c_str(), workerPath,
          static_cast<int>(host->second.worker->Pid()));
  CountChanged();
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

void Router::Forward(GDBusMethodInvocation* invocation, const std::string& path, const char* method,
                     GVariant* parameters) {
  const std::uint64_t number =
      NodeNumber(std::string_view(path).substr(std::size(kServerPathPrefix) - 1));
  const auto object = objects_.find(number);
  if (object == objects_.end()) {
    ReturnBusError(invocation, kUnknownObjectError, path + " has ended");
    return;
  }
  const char* sender = g_dbus_method_invocation_get_sender(invocation);
  const std::string& owner = object->second.owner;
  if (sender == nullptr || owner != sender) {
    ReturnBusError(invocation, kAccessDeniedError,
                   path + " belongs to another connection than the caller");
    return;
  }
  const bool release = std::string_view(method) == "Release";
  hosts_.at(owner).worker->Call(
      object->second.workerPath, kServerInterface, method, parameters,
      [this, owner, number, release, invocation](GDBusMessage* reply) {
        // The object leaves the bus before its Release returns, as it does
        // in the server itself.
        if (release && reply != nullptr &&
            g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN) {
          Released(owner, number);
        }
        Answer(invocation, reply);
      });
}

void Router::Released(const std::string& owner, std::uint64_t number) {
  const auto object = objects_.find(number);
  if (object == objects_.end()) return;
  const auto host = hosts_.find(owner);
  if (host != hosts_.end()) host->second.numbers.erase(object->second.workerPath);
  objects_.erase(object);
  g_debug("%s ended", PathOf(number).c_str());
  CountChanged();
}

Router::Host& Router::HostOf(const std::string& owner) {
  const auto found = hosts_.find(owner);
  if (found != hosts_.end()) return found->second;
  WorkerLink::Events events;
  events.onSignal = [this, owner](GDBusMessage* signal) { RelaySignal(owner, signal); };
  events.onLost = [this, owner] { EndHost(owner, true); };
  Host host;
  host.worker = TakeSpare(owner, std::move(events));
  g_debug("Worker process %d serves %s", static_cast<int>(host.worker->Pid()), owner.c_str());
  Host& added = hosts_.emplace(owner, std::move(host)).first->second;
  StartSpare();
  return added;
}

std::shared_ptr<WorkerLink> Router::TakeSpare(const std::string& owner, WorkerLink::Events events) {
  std::shared_ptr<WorkerLink> worker = std::move(spare_);
  if (!worker) return WorkerLink::Start(program_, owner, std::move(events));
  worker->Adopt(owner, std::move(events));
  return worker;
}

void Router::StartSpare() noexcept {
  if (spare_ || stopping_) return;
  WorkerLink::Events events;
  events.onSignal = [](GDBusMessage*) {};
  events.onLost = [this] { spare_.reset(); };
  try {
    spare_ = WorkerLink::Start(program_, "no host yet", std::move(events));
  } catch (const std::exception& error) {
    // The next host's Create tries again, and says why if it fails.
    g_warning("%s", error.what());
  }
}

void Router::RelaySignal(const std::string& owner, GDBusMessage* signal) {
  const auto host = hosts_.find(owner);
  if (host == hosts_.end()) return;
  const char* workerPath = g_dbus_message_get_path(signal);
  const auto number = host->second.numbers.find(workerPath != nullptr ? workerPath : "");
  if (number == host->second.numbers.end()) return;
  const std::string path = PathOf(number->second);
  const char* interface = g_dbus_message_get_interface(signal);
  const char* member = g_dbus_message_get_member(signal);
  GVariant* body = g_dbus_message_get_body(signal);
  GVariantPtr handedOff;
  if (interface != nullptr && std::string_view(interface) == kWorkerLinkInterface) {
    if (member == nullptr || std::string_view(member) != kTableHandoffSignal) return;
    GVariantPtr table = TakeHandedOffTable(signal);
    if (!table) return;
    interface = kServerInterface;
    GVariant* argument = table.get();
    handedOff = TakeVariant(g_variant_new_tuple(&argument, 1));
    body = handedOff.get();
  }
  GError* error = nullptr;
  if (!g_dbus_connection_emit_signal(connection_.get(), owner.c_str(), path.c_str(), interface,
                                     member, body, &error)) {
    GErrorPtr owned(error);
    g_warning("%s: %s not sent to %s: %s", path.c_str(), member, owner.c_str(), owned->message);
  }
  TrimRouterHeapWhenQuiet();
}

void Router::EndHost(const std::string& owner, bool workerLost) noexcept {
  const auto found = hosts_.find(owner);
  if (found == hosts_.end()) return;
  std::shared_ptr<WorkerLink> worker = std::move(found->second.worker);
  bool ended = false;
  for (const auto& [workerPath, number] : found->second.numbers) {
    objects_.erase(number);
    ended = true;
  }
  hosts_.erase(found);
  g_debug("%s of %s ended", workerLost ? "The worker" : "The connection", owner.c_str());
  // Its objects end in the worker as if released, and the worker with them.
  worker->Stop();
  if (ended) CountChanged();
  // What the host's calls and events took is freed now, after the last trim.
  TrimRouterHeapWhenQuiet();
}

void Router::CountChanged() {
  onObjectCount_(objects_.size());
}

}  // namespace korvane
