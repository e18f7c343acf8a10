#include "support/private_bus.h"

#include <csignal>
#include <fstream>
#include <stdexcept>

#include "bus/interface_info.h"
#include "support/files.h"
#include "support/main_loop.h"

namespace korvane::testing_support {
namespace {

constexpr int kCallTimeoutMilliseconds = 10000;

[[noreturn]] void Fail(const std::string& what, GError* error) {
  GErrorPtr owned(error);
  throw std::runtime_error(what + ": " + (owned ? owned->message : "failed"));
}

// A session bus that starts services from the test's service directory
// alone and lets everyone talk to everyone, eavesdropping excepted.
std::string Configuration(const std::string& directory, const std::string& serviceDirectory) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=)" +
         directory + R"(</listen>
  <servicedir>)" +
         serviceDirectory + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

Reply ReplyOf(GVariant* result, GError* error) {
  Reply reply;
  if (result != nullptr) {
    reply.value.reset(result);
    return reply;
  }
  GErrorPtr owned(error);
  gchar* name = g_dbus_error_get_remote_error(error);
  reply.error = name != nullptr ? name : "(no D-Bus error)";
  g_free(name);
  g_dbus_error_strip_remote_error(error);
  reply.message = error->message;
  return reply;
}

// GDBus's own calls insist on an interface, which a message may leave out.
Reply CallWithoutInterface(GDBusConnection* connection, const char* destination, const char* path,
                           const char* method, GVariant* parameters) {
  GObjectPtr<GDBusMessage> message(
      g_dbus_message_new_method_call(destination, path, nullptr, method));
  if (parameters != nullptr) g_dbus_message_set_body(message.get(), parameters);
  GError* error = nullptr;
  GObjectPtr<GDBusMessage> answer(g_dbus_connection_send_message_with_reply_sync(
      connection, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr,
      nullptr, &error));
  if (!answer || g_dbus_message_to_gerror(answer.get(), &error)) return ReplyOf(nullptr, error);
  GVariant* body = g_dbus_message_get_body(answer.get());
  return ReplyOf(g_variant_ref_sink(body != nullptr ? body : g_variant_new_tuple(nullptr, 0)),
                 nullptr);
}

Reply CallOn(GDBusConnection* connection, const char* destination, const char* path,
             const char* interface, const char* method, GVariant* parameters) {
  if (interface == nullptr) {
    return CallWithoutInterface(connection, destination, path, method, parameters);
  }
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(connection, destination, path, interface, method,
                                                 parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 kCallTimeoutMilliseconds, nullptr, &error);
  return ReplyOf(result, error);
}

}  // namespace

PrivateBus::PrivateBus(const std::string& serviceDirectory,
                       const std::map<std::string, std::string>& environment) {
  const std::string& directory = directory_.Path();
  const std::string configuration = directory + "/bus.conf";
  std::ofstream(configuration) << Configuration(directory, serviceDirectory);

  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), (directory + "/daemon.log").c_str());
  g_subprocess_launcher_unsetenv(launcher.get(), "DBUS_SESSION_BUS_ADDRESS");
  g_subprocess_launcher_setenv(launcher.get(), "KORVANE_TEST_SERVER_LOG",
                               (directory + "/server.log").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher.get(), "G_MESSAGES_DEBUG", "all", TRUE);
  for (const auto& [name, value] : environment) {
    g_subprocess_launcher_setenv(launcher.get(), name.c_str(), value.c_str(), TRUE);
  }
  GError* error = nullptr;
  const std::string configOption = "--config-file=" + configuration;
  daemon_.reset(g_subprocess_launcher_spawn(launcher.get(), &error, "dbus-daemon",
                                            configOption.c_str(), "--nofork", "--print-address",
                                            nullptr));
  if (!daemon_) Fail("Cannot start dbus-daemon", error);

  GObjectPtr<GDataInputStream> output(
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_.get())));
  // The daemon's output stays open: it and what it starts may still write.
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(output.get()), FALSE);
  gchar* line = g_data_input_stream_read_line_utf8(output.get(), nullptr, nullptr, &error);
  if (line == nullptr) Fail("dbus-daemon gave no address:\n" + Log(), error);
  address_ = line;
  g_free(line);
}

PrivateBus::~PrivateBus() {
  if (daemon_) {
    g_subprocess_send_signal(daemon_.get(), SIGTERM);
    g_subprocess_wait(daemon_.get(), nullptr, nullptr);
  }
}

GObjectPtr<GDBusConnection> PrivateBus::Connect() const {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) Fail("Cannot connect to " + address_, error);
  return GObjectPtr<GDBusConnection>(connection);
}

std::string PrivateBus::Log() const {
  return "---- dbus-daemon ----\n" + ReadFile(directory_.Path() + "/daemon.log") +
         "---- servers ----\n" + ReadFile(directory_.Path() + "/server.log");
}

Reply Call(GDBusConnection* connection, const std::string& path, const char* interface,
           const char* method, GVariant* parameters) {
  return CallOn(connection, kBusName, path.c_str(), interface, method, parameters);
}

std::shared_ptr<PendingReply> CallLater(GDBusConnection* connection, const std::string& path,
                                        const char* interface, const char* method,
                                        GVariant* parameters) {
  auto pending = std::make_shared<PendingReply>();
  g_dbus_connection_call(
      connection, kBusName, path.c_str(), interface, method, parameters, nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMilliseconds, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<std::shared_ptr<PendingReply>*>(data);
        GError* error = nullptr;
        GVariant* value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        (*pending)->reply = ReplyOf(value, error);
        (*pending)->done = true;
        delete pending;
      },
      new std::shared_ptr<PendingReply>(pending));
  return pending;
}

Reply CallBus(GDBusConnection* connection, const char* method, GVariant* parameters) {
  return CallOn(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                method, parameters);
}

SignalLog::SignalLog(GDBusConnection* connection)
    : connection_(connection),
      subscription_(g_dbus_connection_signal_subscribe(
          connection, nullptr, kServerInterface, nullptr, nullptr, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, OnSignal, this, nullptr)) {}

SignalLog::~SignalLog() {
  g_dbus_connection_signal_unsubscribe(connection_, subscription_);
}

void SignalLog::OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar*,
                         const gchar* signal, GVariant* parameters, gpointer self) {
  static_cast<SignalLog*>(self)->entries_.push_back(
      {path, signal, GVariantPtr(g_variant_ref(parameters))});
}

std::vector<std::string> SignalLog::Summary() const {
  std::vector<std::string> summary;
  for (const Entry& entry : entries_) {
    std::string line = entry.member;
    if (entry.member == "StatusChange") {
      line += " " + std::string(g_variant_get_string(
                        GVariantPtr(g_variant_get_child_value(entry.parameters.get(), 0)).get(),
                        nullptr));
    }
    summary.push_back(line);
  }
  return summary;
}

bool SignalLog::WaitForCount(std::size_t count) {
  return RunMainLoopUntil([&] { return entries_.size() >= count; });
}

}  // namespace korvane::testing_support
