#include "bus/quotes_service.h"

#include <stdexcept>

#include "bus/bus_errors.h"
#include "bus/departures.h"
#include "bus/interface_info.h"
#include "bus/quote_fetch.h"

namespace korvane {

// One Fetch on its way: the caller's invocation and its worker. The
// service owns it; a worker ending after the service has gone finds its
// call cancelled and touches nothing.
struct QuotesService::Call {
  QuotesService* service = nullptr;
  GDBusMethodInvocation* invocation = nullptr;  // a reference of its own
  GObjectPtr<GSubprocess> worker;
  GObjectPtr<GCancellable> cancel{g_cancellable_new()};
};

QuotesService::QuotesService(GDBusConnection* connection, std::vector<std::string> workerArgv,
                             std::function<void(std::size_t)> onRunning)
    : connection_(RefObject(connection)),
      workerArgv_(std::move(workerArgv)),
      onRunning_(std::move(onRunning)) {
  static const GDBusInterfaceVTable vtable = {OnMethodCall, nullptr, nullptr, {}};
  GError* error = nullptr;
  registration_ = g_dbus_connection_register_object(connection, kQuotesPath, QuotesInterface(),
                                                    &vtable, this, nullptr, &error);
  if (registration_ == 0) {
    GErrorPtr owned(error);
    throw std::runtime_error(std::string("Cannot publish ") + kQuotesPath + ": " + owned->message);
  }
  departures_ = WatchDepartures(
      connection,
      [](const char* name, gpointer self) {
        static_cast<QuotesService*>(self)->EndCalls(
            [name](const Call& call) {
              return g_strcmp0(g_dbus_method_invocation_get_sender(call.invocation), name) == 0;
            },
            "The caller has left");
      },
      this);
}

QuotesService::~QuotesService() {
  EndAll();
  g_dbus_connection_signal_unsubscribe(connection_.get(), departures_);
  g_dbus_connection_unregister_object(connection_.get(), registration_);
}

void QuotesService::EndAll() noexcept {
  EndCalls([](const Call&) { return true; }, "The quote server is ending");
}

void QuotesService::EndCalls(const std::function<bool(const Call&)>& ends,
                             const char* reason) noexcept {
  bool ended = false;
  for (auto entry = running_.begin(); entry != running_.end();) {
    Call& call = *entry->second;
    if (!ends(call)) {
      ++entry;
      continue;
    }
    g_cancellable_cancel(call.cancel.get());
    g_subprocess_force_exit(call.worker.get());
    ReturnBusError(call.invocation, "org.freedesktop.DBus.Error.Failed", reason);
    call.invocation = nullptr;
    // The worker's completion still comes, cancelled, and then frees the
    // call, so the call is handed to it here.
    entry->second.release();
    entry = running_.erase(entry);
    ended = true;
  }
  if (ended && onRunning_) onRunning_(running_.size());
}

void QuotesService::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar* method, GVariant* parameters,
                                 GDBusMethodInvocation* invocation, gpointer self) {
  if (g_strcmp0(method, "Fetch") != 0) {
    ReturnBusError(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                   std::string("No method ") + method);
    return;
  }
  static_cast<QuotesService*>(self)->Fetch(invocation, parameters);
}

void QuotesService::Fetch(GDBusMethodInvocation* invocation, GVariant* parameters) {
  FetchRequest request;
  std::string error;
  if (!ReadFetchRequest(parameters, request, error)) {
    ReturnBusError(invocation, "Korvane.Error.InvalidArgument", error);
    return;
  }
  if (request.symbols.empty()) {
    GVariantPtr reply = FetchReply({});
    g_dbus_method_invocation_return_value(invocation, reply.get());
    return;
  }
  if (running_.size() >= kRunningLimit) {
    ReturnBusError(invocation, "org.freedesktop.DBus.Error.LimitsExceeded",
                   "Too many Fetch calls are running; try again later");
    return;
  }
  std::vector<const gchar*> argv;
  for (const std::string& arg : workerArgv_)
    argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  GError* failure = nullptr;
  GObjectPtr<GSubprocess> worker(g_subprocess_newv(
      argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
      &failure));
  if (!worker) {
    GErrorPtr owned(failure);
    ReturnBusError(invocation, "org.freedesktop.DBus.Error.Failed",
                   std::string("Cannot start a fetch worker: ") + owned->message);
    return;
  }
  auto call = std::make_unique<Call>();
  call->service = this;
  call->invocation = invocation;  // answered exactly once, by Finish or EndAll
  call->worker = std::move(worker);
  GBytes* input = g_variant_get_data_as_bytes(parameters);
  g_subprocess_communicate_async(call->worker.get(), input, call->cancel.get(), OnWorkerDone,
                                 call.get());
  g_bytes_unref(input);
  Call* key = call.get();
  running_.emplace(key, std::move(call));
  if (onRunning_) onRunning_(running_.size());
}

void QuotesService::OnWorkerDone(GObject*, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  if (g_cancellable_is_cancelled(call->cancel.get())) {
    // Ended by EndAll, which answered the caller; the service may be gone.
    delete call;
    return;
  }
  call->service->Finish(call, result);
}

void QuotesService::Finish(Call* call, GAsyncResult* result) {
  const auto entry = running_.find(call);
  std::unique_ptr<Call> owned = std::move(entry->second);
  running_.erase(entry);
  GBytes* output = nullptr;
  GError* error = nullptr;
  const bool communicated =
      g_subprocess_communicate_finish(call->worker.get(), result, &output, nullptr, &error);
  GErrorPtr failure(error);
  GVariantPtr reply;
  if (communicated && g_subprocess_get_if_exited(call->worker.get()) &&
      g_subprocess_get_exit_status(call->worker.get()) == 0 && output != nullptr) {
    GVariantPtr read =
        TakeVariant(g_variant_new_from_bytes(G_VARIANT_TYPE("(aa{sv}a(ss))"), output, FALSE));
    // Trusted only in normal form, even from our own worker.
    if (g_variant_is_normal_form(read.get())) reply = std::move(read);
  }
  if (output != nullptr) g_bytes_unref(output);
  if (reply) {
    g_dbus_method_invocation_return_value(call->invocation, reply.get());
  } else {
    const std::string reason = failure ? failure->message : "the fetch worker failed";
    g_warning("Fetch: %s", reason.c_str());
    ReturnBusError(call->invocation, "org.freedesktop.DBus.Error.Failed",
                   "The download could not be run: " + reason);
  }
  if (onRunning_) onRunning_(running_.size());
}

}  // namespace korvane
