#include "bus/router.h"

#include <charconv>
#include <stdexcept>
#include <utility>
#include <vector>

#include "bus/bus_errors.h"
#include "bus/departures.h"
#include "bus/interface_info.h"
#include "bus/program_options.h"
#include "bus/table_handoff.h"
#include "platform/memory_policy.h"

namespace korvane {
namespace {

// The number of a server object's path: "/Korvane/QuoteServer/12" is 12;
// anything that this service could not have written ("012", "x", "1/2")
// is none, 0.
std::uint64_t NumberOf(std::string_view path) {
  if (!path.starts_with(kServerPathPrefix)) return 0;
  const std::string_view node = path.substr(std::size(kServerPathPrefix) - 1);
  std::uint64_t number = 0;
  const auto [end, failure] = std::from_chars(node.data(), node.data() + node.size(), number);
  if (failure != std::errc() || end != node.data() + node.size() || node.front() == '0') return 0;
  return number;
}

std::string PathOf(std::uint64_t number) {
  return kServerPathPrefix + std::to_string(number);
}

std::string InSignature(const GDBusMethodInfo& method) {
  std::string signature = "(";
  for (GDBusArgInfo** arg = method.in_args; arg != nullptr && *arg != nullptr; ++arg)
    signature += (*arg)->signature;
  return signature + ")";
}

GDBusInterfaceInfo* Find(const std::vector<GDBusInterfaceInfo*>& interfaces,
                         std::string_view name) {
  for (GDBusInterfaceInfo* info : interfaces) {
    if (name == info->name) return info;
  }
  return nullptr;
}

// What the bus daemon and GDBus answer with for this machine.
std::string MachineId() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    gchar* text = nullptr;
    if (!g_file_get_contents(file, &text, nullptr, nullptr)) continue;
    std::string id = g_strstrip(text);
    g_free(text);
    if (!id.empty()) return id;
  }
  return {};
}

// The properties of an object: none, on any of its interfaces.
void AnswerProperties(BusCall& call, const std::vector<GDBusInterfaceInfo*>& interfaces) {
  const gchar* interface = nullptr;
  const gchar* property = "";
  if (call.Member() == "GetAll") {
    g_variant_get(call.Parameters(), "(&s)", &interface);
  } else {
    g_variant_get_child(call.Parameters(), 0, "&s", &interface);
    g_variant_get_child(call.Parameters(), 1, "&s", &property);
  }
  if (Find(interfaces, interface) == nullptr) {
    call.ReturnError(kUnknownInterfaceError,
                     std::string("No interface ") + interface + " at " + std::string(call.Path()));
  } else if (call.Member() == "GetAll") {
    call.Return(g_variant_new_parsed("(@a{sv} {},)"));
  } else {
    call.ReturnError(kUnknownPropertyError,
                     std::string("No property ") + property + " in interface " + interface);
  }
}

void AnswerPeer(BusCall& call) {
  if (call.Member() == "Ping") {
    call.Return(nullptr);
    return;
  }
  const std::string id = MachineId();
  if (id.empty()) {
    call.ReturnError(kFailedError, "This machine has no machine ID");
    return;
  }
  call.Return(g_variant_new("(s)", id.c_str()));
}

// The interface of `interfaces` that the call is for, when it has the
// method with these arguments; none, with the call answered, otherwise.
const GDBusInterfaceInfo* CalledInterface(BusCall& call,
                                          const std::vector<GDBusInterfaceInfo*>& interfaces) {
  const std::string path(call.Path());
  const std::string member(call.Member());
  if (call.Interface().empty()) {
    call.ReturnError(kUnknownMethodError, "No one interface at " + path + " has a method " +
                                              member + ": name the interface");
    return nullptr;
  }
  GDBusInterfaceInfo* interface = Find(interfaces, call.Interface());
  if (interface == nullptr) {
    call.ReturnError(kUnknownInterfaceError, "No interface " + call.Interface() + " at " + path);
    return nullptr;
  }
  const GDBusMethodInfo* method = g_dbus_interface_info_lookup_method(interface, member.c_str());
  if (method == nullptr) {
    call.ReturnError(kUnknownMethodError,
                     "No method " + member + " in interface " + call.Interface());
    return nullptr;
  }
  const std::string expected = InSignature(*method);
  if (call.Signature() != expected) {
    call.ReturnError(kInvalidArgsError,
                     member + " takes " + expected + ", not " + call.Signature());
    return nullptr;
  }
  return interface;
}

}  // namespace

Router::Router(GDBusConnection* connection, std::string program,
               std::function<void(std::size_t)> onObjectCount)
    : connection_(RefObject(connection)),
      program_(std::move(program)),
      onObjectCount_(std::move(onObjectCount)),
      hostLimit_(UnsignedSetting("KORVANE_HOST_LIMIT", kDefaultHostLimit)) {
  // Watched from the start, before anyone can create an object: a caller
  // that leaves right after its Create is then seen leaving after it.
  ownerSubscription_ = WatchDepartures(
      connection_.get(),
      [](const char* name, gpointer self) { static_cast<Router*>(self)->EndHost(name, false); },
      this);
  // The calls themselves come through Handle; the object is registered so
  // that the tree above it lists it.
  GError* error = nullptr;
  registration_ =
      g_dbus_connection_register_object(connection_.get(), kClassPath, QuoteServerClassInterface(),
                                        nullptr, nullptr, nullptr, &error);
  if (registration_ == 0) {
    GErrorPtr owned(error);
    g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
    throw std::runtime_error(std::string("Cannot publish the class object: ") + owned->message);
  }
  StartSpare();
}

Router::~Router() {
  EndAll();
  g_dbus_connection_unregister_object(connection_.get(), registration_);
  g_dbus_connection_signal_unsubscribe(connection_.get(), ownerSubscription_);
}

bool Router::Takes(std::string_view path) {
  return path == kClassPath || path.starts_with(kServerPathPrefix);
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

void Router::Handle(const std::shared_ptr<BusCall>& call) noexcept {
  try {
    Dispatch(call);
  } catch (...) {
    call->ReturnCurrentException();
  }
}

// The one place that decides what a call on the router's paths is: an
// unknown or ended object, another connection's object, a method no
// interface there has, arguments of the wrong type, or a call to answer.
void Router::Dispatch(const std::shared_ptr<BusCall>& call) {
  const std::string path(call->Path());
  const std::uint64_t number = path == kClassPath ? 0 : NumberOf(path);
  if (path != kClassPath && !Admits(*call, number)) return;
  const std::vector<GDBusInterfaceInfo*> interfaces = InterfacesAt(path);
  const GDBusInterfaceInfo* interface = CalledInterface(*call, interfaces);
  if (interface == nullptr) return;
  const std::string_view name = interface->name;
  if (name == kIntrospectableInterface) {
    Introspect(*call);
  } else if (name == kPropertiesInterface) {
    AnswerProperties(*call, interfaces);
  } else if (name == kPeerInterface) {
    AnswerPeer(*call);
  } else if (name == kClassInterface) {
    Create(call);
  } else {
    Forward(call, number);
  }
}

// Whether server object `number` takes the call: it lives, and the caller
// owns it. Answers the call when not.
bool Router::Admits(BusCall& call, std::uint64_t number) const {
  const std::string path(call.Path());
  const auto object = objects_.find(number);
  if (object == objects_.end() || object->second.releasing) {
    const bool ended = number != 0 && number <= lastNumber_;
    call.ReturnError(kUnknownObjectError,
                     path + (ended ? " has ended" : " is no object of this server"));
    return false;
  }
  const char* sender = call.Sender();
  if (sender == nullptr || object->second.owner != sender) {
    call.ReturnError(kAccessDeniedError, path + " belongs to another connection than the caller");
    return false;
  }
  return true;
}

void Router::Introspect(BusCall& call) const {
  std::vector<std::string> children;
  if (call.Path() == kClassPath) {
    for (const auto& [number, object] : objects_)
      children.push_back(std::to_string(number));
  }
  call.Return(g_variant_new("(s)", IntrospectionXml(InterfacesAt(call.Path()), children).c_str()));
}

void Router::Create(const std::shared_ptr<BusCall>& call) {
  const char* sender = call->Sender();
  if (sender == nullptr) {
    Raise(ErrorKind::kInvalidArgument, "Only a caller with a name on the bus can own an object");
  }
  const std::string owner = sender;
  auto host = hosts_.find(owner);
  if (host == hosts_.end()) {
    if (hosts_.size() >= hostLimit_) {
      call->ReturnError(kLimitsExceededError,
                        "korvane-server already serves " + std::to_string(hostLimit_) +
                            " host connections, the most it serves at once, and a connection "
                            "keeps its place until it leaves the bus: try again once one has left");
      return;
    }
    AddHost(owner);
    host = hosts_.find(owner);
  }
  const std::uint64_t number = ++lastNumber_;
  host->second.worker->Call(
      kClassPath, kWorkerLinkInterface, "Create", g_variant_new("(o)", PathOf(number).c_str()),
      [this, owner, number, call](GDBusMessage* reply) { Created(owner, number, *call, reply); });
}

void Router::Created(const std::string& owner, std::uint64_t number, BusCall& call,
                     GDBusMessage* reply) {
  if (reply == nullptr || g_dbus_message_get_message_type(reply) == G_DBUS_MESSAGE_TYPE_ERROR) {
    call.ReturnReply(reply);
    return;
  }
  // A host that left meanwhile had its worker stopped, which answers with
  // no reply; this is the worker's answer from before it was told.
  const auto host = hosts_.find(owner);
  if (host == hosts_.end()) {
    call.ReturnError(kNoReplyError, "The connection left before its object was made");
    return;
  }
  objects_.emplace(number, Object{owner});
  host->second.objects.insert(number);
  const std::string path = PathOf(number);
  g_debug("%s created for %s in worker process %d", path.c_str(), owner.c_str(),
          static_cast<int>(host->second.worker->Pid()));
  CountChanged();
  call.Return(g_variant_new("(o)", path.c_str()));
}

void Router::Forward(const std::shared_ptr<BusCall>& call, std::uint64_t number) {
  Object& object = objects_.at(number);
  const bool release = call->Member() == "Release";
  // The object leaves the bus before its Release returns, as it does in
  // the server itself: calls that come meanwhile find it ended.
  if (release) object.releasing = true;
  hosts_.at(object.owner)
      .worker->Call(PathOf(number), kServerInterface, call->Member(), call->Parameters(),
                    [this, number, release, call](GDBusMessage* reply) {
                      if (release) {
                        Released(number,
                                 reply != nullptr && g_dbus_message_get_message_type(reply) !=
                                                         G_DBUS_MESSAGE_TYPE_ERROR);
                      }
                      call->ReturnReply(reply);
                    });
}

void Router::Released(std::uint64_t number, bool ended) {
  const auto object = objects_.find(number);
  if (object == objects_.end()) return;
  if (!ended) {
    object->second.releasing = false;
    return;
  }
  const auto host = hosts_.find(object->second.owner);
  if (host != hosts_.end()) host->second.objects.erase(number);
  objects_.erase(object);
  CountChanged();
}

Router::Host& Router::AddHost(const std::string& owner) {
  WorkerLink::Events events;
  events.onSignal = [this, owner](GDBusMessage* signal) { RelaySignal(owner, signal); };
  events.onLost = [this, owner] { EndHost(owner, true); };
  Host host;
  host.worker = TakeSpare(owner, std::move(events));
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

// A worker speaks for its own host's objects alone: a signal from any
// other path is dropped.
void Router::RelaySignal(const std::string& owner, GDBusMessage* signal) {
  const auto host = hosts_.find(owner);
  if (host == hosts_.end()) return;
  const char* signalPath = g_dbus_message_get_path(signal);
  const std::uint64_t number = NumberOf(signalPath != nullptr ? signalPath : "");
  if (host->second.objects.count(number) == 0) return;
  const std::string path = PathOf(number);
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
    // The next signals would fail the same way: once is enough to know.
    if (!std::exchange(host->second.toldUndelivered, true)) {
      g_warning("%s: %s not sent to %s: %s", path.c_str(), member, owner.c_str(), owned->message);
    }
  }
  TrimRouterHeapWhenQuiet(connection_.get());
}

void Router::EndHost(const std::string& owner, bool workerLost) noexcept {
  const auto found = hosts_.find(owner);
  if (found == hosts_.end()) return;
  std::shared_ptr<WorkerLink> worker = std::move(found->second.worker);
  const bool ended = !found->second.objects.empty();
  for (const std::uint64_t number : found->second.objects)
    objects_.erase(number);
  hosts_.erase(found);
  g_debug("%s of %s ended", workerLost ? "The worker" : "The connection", owner.c_str());
  // Its objects end in the worker as if released, and the worker with them.
  worker->Stop();
  if (ended) CountChanged();
  // What the host's calls and events took is freed now, after the last trim.
  TrimRouterHeapWhenQuiet(connection_.get());
}

void Router::CountChanged() {
  onObjectCount_(objects_.size());
}

}  // namespace korvane
