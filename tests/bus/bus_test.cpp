// The bus layer as a host meets it: the scripted test server, started by
// activation on a private bus, driven through client connections.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "bus/interface_info.h"
#include "bus/variant_codec.h"
#include "support/child_process.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::Call;
using testing_support::CallBus;
using testing_support::CallLater;
using testing_support::ChildEnvironment;
using testing_support::Drain;
using testing_support::PrivateBus;
using testing_support::ProcessRunning;
using testing_support::Reply;
using testing_support::RunMainLoopFor;
using testing_support::RunMainLoopUntil;
using testing_support::RunTool;
using testing_support::SignalLog;
using testing_support::TempDir;
using testing_support::ToolResult;

constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char kAccessDenied[] = "Korvane.Error.AccessDenied";
constexpr char kProperties[] = "org.freedesktop.DBus.Properties";
constexpr char kIntrospectable[] = "org.freedesktop.DBus.Introspectable";
constexpr char kPeer[] = "org.freedesktop.DBus.Peer";

// The tuple of one variant argument.
GVariant* Argument(const Variant& value) {
  return g_variant_new("(@(qv))", EncodeVariant(value).get());
}

// A symbol array whose symbols are the scripted window's steps.
GVariant* Script(const std::vector<std::string>& steps) {
  SafeArray symbols(kVtVariant, {{0, 1}, {0, static_cast<std::int32_t>(steps.size())}});
  for (std::size_t i = 0; i < steps.size(); ++i) {
    symbols.At(0, static_cast<std::int32_t>(i)) = Variant(steps[i]);
  }
  return Argument(Variant(std::move(symbols)));
}

bool NameHasOwner(GDBusConnection* connection) {
  const Reply reply = CallBus(connection, "NameHasOwner", g_variant_new("(s)", kBusName));
  gboolean owned = FALSE;
  if (reply.Ok()) g_variant_get(reply.value.get(), "(b)", &owned);
  return owned != FALSE;
}

pid_t ServerProcess(GDBusConnection* connection) {
  const Reply reply =
      CallBus(connection, "GetConnectionUnixProcessID", g_variant_new("(s)", kBusName));
  guint32 pid = 0;
  if (reply.Ok()) g_variant_get(reply.value.get(), "(u)", &pid);
  return static_cast<pid_t>(pid);
}

std::string IntrospectionOf(GDBusConnection* connection, const std::string& path) {
  const Reply reply = Call(connection, path, kIntrospectable, "Introspect", nullptr);
  if (!reply.Ok()) return {};
  const gchar* xml = nullptr;
  g_variant_get(reply.value.get(), "(&s)", &xml);
  return xml;
}

GDBusNodeInfo* Introspect(GDBusConnection* connection, const std::string& path) {
  const std::string xml = IntrospectionOf(connection, path);
  return xml.empty() ? nullptr : g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
}

// What xmllint says of a document checked against the D-Bus introspection
// DTD: empty when it is valid.
std::string DtdProblems(const std::string& xml, const TempDir& scratch) {
  const std::string file = scratch.Path() + "/introspection.xml";
  if (!g_file_set_contents(file.c_str(), xml.c_str(), -1, nullptr)) return "cannot write " + file;
  const ToolResult result =
      RunTool({"xmllint", "--noout", "--nonet", "--dtdvalid", KORVANE_INTROSPECT_DTD, file},
              ChildEnvironment());
  return result.status == 0 ? "" : result.errors + " in\n" + xml;
}

std::vector<std::string> ServerObjects(GDBusConnection* connection) {
  std::vector<std::string> children;
  if (GDBusNodeInfo* node = Introspect(connection, kClassPath)) {
    for (GDBusNodeInfo** child = node->nodes; child != nullptr && *child != nullptr; ++child) {
      children.push_back((*child)->path);
    }
    g_dbus_node_info_unref(node);
  }
  return children;
}

class BusTest : public ::testing::Test {
 protected:
  explicit BusTest(const std::string& idleExitSeconds = "300", const std::string& hostLimit = "64")
      : bus_(KORVANE_TEST_SERVICE_DIR,
             {{"KORVANE_IDLE_EXIT_SECONDS", idleExitSeconds}, {"KORVANE_HOST_LIMIT", hostLimit}}),
        owner_(bus_.Connect()),
        other_(bus_.Connect()) {}

  void TearDown() override {
    if (HasFailure()) std::cerr << bus_.Log();
  }

  std::string Create(GDBusConnection* connection) {
    const Reply reply = Call(connection, kClassPath, kClassInterface, "Create");
    if (!reply.Ok()) {
      ADD_FAILURE() << reply.error << ": " << reply.message;
      return std::string();
    }
    const gchar* path = nullptr;
    g_variant_get(reply.value.get(), "(&o)", &path);
    return path;
  }

  Reply CallServer(GDBusConnection* connection, const std::string& path, const char* method,
                   GVariant* parameters = nullptr) {
    return Call(connection, path, kServerInterface, method, parameters);
  }

  // Once the server has answered `connection`, every signal that it sent
  // that connection before has been dispatched.
  void SyncWithServer(GDBusConnection* connection) {
    const Reply reply = Call(connection, "/", "org.freedesktop.DBus.Peer", "Ping");
    EXPECT_TRUE(reply.Ok()) << reply.message;
    Drain();
  }

  PrivateBus bus_;
  GObjectPtr<GDBusConnection> owner_;
  GObjectPtr<GDBusConnection> other_;
};

TEST_F(BusTest, CreateStartsTheServerThroughItsActivationFile) {
  ASSERT_FALSE(NameHasOwner(owner_.get()));
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/1");
  ASSERT_TRUE(NameHasOwner(owner_.get()));
  const std::string exe = "/proc/" + std::to_string(ServerProcess(owner_.get())) + "/exe";
  char target[PATH_MAX] = {};
  ASSERT_GT(readlink(exe.c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, KORVANE_TEST_SERVER);
}

TEST_F(BusTest, ObjectNumbersAreNeverReused) {
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/1");
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/2");
  ASSERT_TRUE(CallServer(owner_.get(), "/Korvane/QuoteServer/2", "Release").Ok());
  EXPECT_EQ(Create(other_.get()), "/Korvane/QuoteServer/3");
  g_dbus_connection_close_sync(owner_.get(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil(
      [&] { return ServerObjects(other_.get()) == std::vector<std::string>{"3"}; }));
  EXPECT_EQ(Create(other_.get()), "/Korvane/QuoteServer/4");
}

TEST_F(BusTest, IntrospectionAnswersWithTheInterfaceDescription) {
  const std::string path = Create(owner_.get());
  GError* error = nullptr;
  gchar* text = nullptr;
  ASSERT_TRUE(g_file_get_contents(KORVANE_BUS_XML, &text, nullptr, &error));
  GDBusNodeInfo* described = g_dbus_node_info_new_for_xml(text, &error);
  g_free(text);
  ASSERT_NE(described, nullptr);
  const auto generated = [](GDBusInterfaceInfo* info) {
    GString* xml = g_string_new(nullptr);
    if (info != nullptr) g_dbus_interface_info_generate_xml(info, 0, xml);
    gchar* text = g_string_free(xml, FALSE);
    std::string result(text);
    g_free(text);
    return result;
  };
  const struct {
    std::string path;
    const char* interface;
  } objects[] = {{kClassPath, kClassInterface}, {path, kServerInterface}};
  for (const auto& object : objects) {
    SCOPED_TRACE(object.interface);
    GDBusNodeInfo* published = Introspect(owner_.get(), object.path);
    ASSERT_NE(published, nullptr);
    const std::string publishedXml =
        generated(g_dbus_node_info_lookup_interface(published, object.interface));
    EXPECT_EQ(publishedXml,
              generated(g_dbus_node_info_lookup_interface(described, object.interface)));
    g_dbus_node_info_unref(published);
  }
  GDBusInterfaceInfo* server = g_dbus_node_info_lookup_interface(described, kServerInterface);
  EXPECT_STREQ(
      g_dbus_annotation_info_lookup(server->annotations, "Korvane.Enum.EnumWebSites.vlCanoe"), "2");
  g_dbus_node_info_unref(described);
}

TEST_F(BusTest, StartDownloadSendsTheRunsEventsToTheOwnerInOrder) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  const Reply reply = CallServer(
      owner_.get(), path, "StartDownload",
      Script({"status:Downloading quotes: ",
              "reply:Symbol,Last,Volume;T:ABC,1.5f,N/A;Q:MSFT,27.25,1200", "status:Idle"}));
  ASSERT_TRUE(reply.Ok()) << reply.error << ": " << reply.message;
  ASSERT_TRUE(signals.WaitForCount(5));
  EXPECT_THAT(signals.Summary(),
              ElementsAre("StatusChange Distributing symbols ...",
                          "StatusChange Downloading quotes: ", "DownloadComplete",
                          "StatusChange Idle", "DownloadAllDone"));
  for (const SignalLog::Entry& entry : signals.Entries())
    EXPECT_EQ(entry.path, path);

  SafeArray table(kVtVariant, {{1, 3}, {0, 3}});
  table.At(1, 0) = Variant("Symbol");
  table.At(2, 0) = Variant("Last");
  table.At(3, 0) = Variant("Volume");
  table.At(1, 1) = Variant("T:ABC");
  table.At(2, 1) = Variant(1.5f);
  table.At(3, 1) = Variant::Null();
  table.At(1, 2) = Variant("Q:MSFT");
  table.At(2, 2) = Variant(27.25);
  table.At(3, 2) = Variant(1200.0);
  const GVariantPtr vQuotes(g_variant_get_child_value(signals.Entries()[2].parameters.get(), 0));
  EXPECT_TRUE(DecodeVariant(vQuotes.get()) == Variant(table));
}

// A large table takes another road from the worker to the router than a
// small event does; the host must not be able to tell.
TEST_F(BusTest, ALargeTableReachesTheOwnerAsTheCodecEncodesIt) {
  constexpr std::int32_t kRows = 1500;
  const std::vector<std::string> names = {"Symbol", "Name", "Last", "Change", "Volume"};
  SafeArray table(kVtVariant, {{1, 5}, {0, kRows + 1}});
  std::string reply = "reply:Symbol,Name,Last,Change,Volume";
  for (std::int32_t field = 1; field <= 5; ++field)
    table.At(field, 0) = Variant(names[field - 1]);
  for (std::int32_t row = 1; row <= kRows; ++row) {
    const std::string symbol = "T:S" + std::to_string(row);
    const std::string name = "Soci\u00e9t\u00e9 \u00c9nergie \u20ac " + std::to_string(row) +
                             (row % 7 == 0 ? " \u6771\u4eac \U0001F4C8" : "");
    const float last = static_cast<float>(row % 97) + 0.5f;
    const double change = (row % 41 - 20) * 0.125;
    reply += ";" + symbol + "," + name + "," + std::to_string(row % 97) + ".5f," +
             std::to_string(change) + "," + (row % 3 == 0 ? "N/A" : std::to_string(row * 100));
    table.At(1, row) = Variant(symbol);
    table.At(2, row) = Variant(name);
    table.At(3, row) = Variant(last);
    table.At(4, row) = Variant(change);
    table.At(5, row) = row % 3 == 0 ? Variant::Null() : Variant(row * 100.0);
  }
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  const Reply started = CallServer(owner_.get(), path, "StartDownload",
                                   Script({"status:Before", reply, "status:After"}));
  ASSERT_TRUE(started.Ok()) << started.error << ": " << started.message;
  ASSERT_TRUE(signals.WaitForCount(5));
  EXPECT_THAT(signals.Summary(),
              ElementsAre("StatusChange Distributing symbols ...", "StatusChange Before",
                          "DownloadComplete", "StatusChange After", "DownloadAllDone"));
  const SignalLog::Entry& complete = signals.Entries()[2];
  EXPECT_EQ(complete.path, path);
  ASSERT_STREQ(g_variant_get_type_string(complete.parameters.get()), "((qv))");
  const GVariantPtr expected =
      TakeVariant(g_variant_new("(@(qv))", EncodeVariant(Variant(std::move(table))).get()));
  const gsize size = g_variant_get_size(expected.get());
  ASSERT_EQ(g_variant_get_size(complete.parameters.get()), size);
  EXPECT_EQ(std::memcmp(g_variant_get_data(complete.parameters.get()),
                        g_variant_get_data(expected.get()), size),
            0);
}

TEST_F(BusTest, MethodReturnsAfterTheServerHandledIt) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "ShowOriginal").Ok());
  // No waiting: what the handling raised came before the reply.
  Drain();
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Original shown"));
}

TEST_F(BusTest, ReplyWithoutQuotesReportsNoQuotes) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 0)).Ok());
  ASSERT_TRUE(CallServer(owner_.get(), path, "StartDownload", Script({"reply:"})).Ok());
  ASSERT_TRUE(signals.WaitForCount(3));
  EXPECT_THAT(signals.Summary(),
              ElementsAre("StatusChange Distributing symbols ...",
                          "StatusChange No quotes downloaded.", "DownloadAllDone"));
}

TEST_F(BusTest, SignalsReachNoOtherConnection) {
  SignalLog ownerSignals(owner_.get());
  SignalLog otherSignals(other_.get());
  const std::string path = Create(owner_.get());
  Create(other_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 2)).Ok());
  ASSERT_TRUE(
      CallServer(owner_.get(), path, "StartDownload", Script({"status:Idle", "reply:Symbol;T:ABC"}))
          .Ok());
  ASSERT_TRUE(ownerSignals.WaitForCount(4));
  SyncWithServer(other_.get());
  EXPECT_THAT(otherSignals.Summary(), IsEmpty());
}

TEST_F(BusTest, CallsFromAnotherConnectionAreDeniedOnEveryInterface) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  const struct {
    const char* interface;
    const char* method;
    GVariant* parameters;
  } calls[] = {
      {kServerInterface, "SetWebSite", g_variant_new("(i)", 1)},
      {kServerInterface, "CancelDownload", nullptr},
      {kServerInterface, "StartDownload", Script({"status:not for you"})},
      {kServerInterface, "ShowOriginal", nullptr},
      {kServerInterface, "Release", nullptr},
      {nullptr, "ShowOriginal", nullptr},
      {kIntrospectable, "Introspect", nullptr},
      {kProperties, "GetAll", g_variant_new("(s)", kServerInterface)},
      {kProperties, "Get", g_variant_new("(ss)", kServerInterface, "x")},
      {kPeer, "Ping", nullptr},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    const Reply reply = Call(other_.get(), path, call.interface, call.method, call.parameters);
    EXPECT_EQ(reply.error, kAccessDenied);
    EXPECT_THAT(reply.message, HasSubstr(path));
  }
  // Nothing of it reached the server: the object lives on and raised nothing.
  EXPECT_TRUE(CallServer(owner_.get(), path, "ShowOriginal").Ok());
  Drain();
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Original shown"));
}

TEST_F(BusTest, ServerErrorsComeBackAsKorvaneErrors) {
  const std::string path = Create(owner_.get());
  // A symbol text before any site is chosen divides by a batch size of 0.
  const Reply reply = CallServer(owner_.get(), path, "StartDownload", Argument(Variant("T:ABC")));
  EXPECT_EQ(reply.error, "Korvane.Error.DivisionByZero");
  EXPECT_EQ(reply.message, "Division by zero");
}

TEST_F(BusTest, SetWebSiteChoosesOnlyAKnownSite) {
  const std::string path = Create(owner_.get());
  const auto startWithText = [&] {
    return CallServer(owner_.get(), path, "StartDownload", Argument(Variant("status:x"))).error;
  };
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 3)).Ok());
  EXPECT_EQ(startWithText(), "Korvane.Error.DivisionByZero");
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  EXPECT_EQ(startWithText(), "");
}

TEST_F(BusTest, MalformedVariantsAreInvalidArguments) {
  const std::string path = Create(owner_.get());
  const struct {
    const char* what;
    GVariant* parameters;
  } calls[] = {
      {"payload of another type", g_variant_new("((qv))", 4, g_variant_new_string("1.5"))},
      {"unknown code", g_variant_new("((qv))", 7, g_variant_new_string(""))},
      {"huge counts", g_variant_new_parsed("((uint16 0x200C, <([(0, 2147483647), (0, 2147483647)],"
                                           " [(uint16 0, <''>)])>),)")},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    const Reply reply = CallServer(owner_.get(), path, "StartDownload", call.parameters);
    EXPECT_EQ(reply.error, "Korvane.Error.InvalidArgument");
    EXPECT_THAT(reply.message, HasSubstr("Malformed variant"));
  }
  EXPECT_TRUE(CallServer(owner_.get(), path, "ShowOriginal").Ok());
}

TEST_F(BusTest, ReleaseTakesTheObjectOffTheBus) {
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "Release").Ok());
  EXPECT_THAT(ServerObjects(owner_.get()), IsEmpty());
  EXPECT_EQ(CallServer(owner_.get(), path, "ShowOriginal").error, kUnknownObject);
}

// Whoever asks, and on whatever interface: a path without an object says
// so, never what an object there would have.
TEST_F(BusTest, EndedAndNeverCreatedPathsAreUnknownObjectsOnEveryInterface) {
  const std::string released = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), released, "Release").Ok());
  GObjectPtr<GDBusConnection> leaving = bus_.Connect();
  const std::string departed = Create(leaving.get());
  g_dbus_connection_close_sync(leaving.get(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil([&] { return ServerObjects(owner_.get()).empty(); }));
  const struct {
    const char* interface;
    const char* method;
    GVariant* parameters;
  } calls[] = {
      {kIntrospectable, "Introspect", nullptr},
      {kProperties, "GetAll", g_variant_new("(s)", kServerInterface)},
      {kProperties, "Get", g_variant_new("(ss)", kServerInterface, "x")},
      {kPeer, "Ping", nullptr},
      {kServerInterface, "ShowOriginal", nullptr},
      {nullptr, "ShowOriginal", nullptr},
      {nullptr, "Introspect", nullptr},
  };
  // Each argument is sent many times, so none may be floating.
  for (const auto& call : calls) {
    if (call.parameters != nullptr) g_variant_ref_sink(call.parameters);
  }
  for (const std::string& path :
       {released, departed, std::string("/Korvane/QuoteServer/99"),
        std::string("/Korvane/QuoteServer/0"), std::string("/Korvane/QuoteServer/01"),
        std::string("/Korvane/QuoteServer/x"), std::string("/Korvane/QuoteServer/1/2")}) {
    for (const auto& call : calls) {
      SCOPED_TRACE(path + " " + call.method);
      for (GDBusConnection* caller : {owner_.get(), other_.get()}) {
        EXPECT_EQ(Call(caller, path, call.interface, call.method, call.parameters).error,
                  kUnknownObject);
      }
    }
  }
  for (const auto& call : calls) {
    if (call.parameters != nullptr) g_variant_unref(call.parameters);
  }
}

// The D-Bus specification lets a call leave its interface out; it goes to
// the one interface of the object that has the method.
TEST_F(BusTest, ACallWithoutAnInterfaceReachesTheOneInterfaceWithTheMethod) {
  SignalLog signals(owner_.get());
  const Reply created = Call(owner_.get(), kClassPath, nullptr, "Create");
  ASSERT_TRUE(created.Ok()) << created.error << ": " << created.message;
  const gchar* path = nullptr;
  g_variant_get(created.value.get(), "(&o)", &path);
  const std::string object = path;
  EXPECT_TRUE(Call(owner_.get(), object, nullptr, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  EXPECT_TRUE(Call(owner_.get(), object, nullptr, "ShowOriginal").Ok());
  Drain();
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Original shown"));
  const Reply introspected = Call(owner_.get(), object, nullptr, "Introspect");
  ASSERT_TRUE(introspected.Ok()) << introspected.message;
  EXPECT_THAT(
      g_variant_get_string(
          GVariantPtr(g_variant_get_child_value(introspected.value.get(), 0)).get(), nullptr),
      HasSubstr("<interface name=\"Korvane.QuoteServer\">"));
  EXPECT_TRUE(Call(owner_.get(), object, nullptr, "Ping").Ok());
  EXPECT_TRUE(Call(owner_.get(), "/", nullptr, "Ping").Ok());
  const char* none[] = {nullptr};
  const char* sites[] = {"yahoo", nullptr};
  const Reply fetched =
      Call(owner_.get(), kQuotesPath, nullptr, "Fetch", g_variant_new("(^as^as)", sites, none));
  EXPECT_TRUE(fetched.Ok()) << fetched.error << ": " << fetched.message;
  EXPECT_EQ(Call(owner_.get(), object, nullptr, "Fetch").error, kUnknownMethod);
  EXPECT_EQ(Call(owner_.get(), object, nullptr, "NoSuchMethod").error, kUnknownMethod);
}

TEST_F(BusTest, AnObjectAnswersTheStandardInterfacesItsOwnerAsks) {
  const std::string path = Create(owner_.get());
  const Reply all =
      Call(owner_.get(), path, kProperties, "GetAll", g_variant_new("(s)", kServerInterface));
  ASSERT_TRUE(all.Ok()) << all.error << ": " << all.message;
  EXPECT_STREQ(g_variant_get_type_string(all.value.get()), "(a{sv})");
  EXPECT_EQ(g_variant_n_children(GVariantPtr(g_variant_get_child_value(all.value.get(), 0)).get()),
            0u);
  EXPECT_EQ(Call(owner_.get(), path, kProperties, "GetAll", g_variant_new("(s)", "No.Such")).error,
            "org.freedesktop.DBus.Error.UnknownInterface");
  EXPECT_EQ(Call(owner_.get(), path, kProperties, "Get",
                 g_variant_new("(ss)", kServerInterface, "webSite"))
                .error,
            "org.freedesktop.DBus.Error.UnknownProperty");
  const Reply machine = Call(owner_.get(), path, kPeer, "GetMachineId");
  ASSERT_TRUE(machine.Ok()) << machine.message;
  EXPECT_THAT(g_variant_get_string(
                  GVariantPtr(g_variant_get_child_value(machine.value.get(), 0)).get(), nullptr),
              ::testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_EQ(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(s)", "yahoo")).error,
            "org.freedesktop.DBus.Error.InvalidArgs");
}

TEST_F(BusTest, EveryIntrospectionIsValidAgainstTheDtd) {
  const std::string path = Create(owner_.get());
  TempDir scratch;
  for (const std::string& introspected :
       {std::string("/"), std::string("/Korvane"), std::string(kClassPath), path,
        std::string(kQuotesPath)}) {
    SCOPED_TRACE(introspected);
    const std::string xml = IntrospectionOf(owner_.get(), introspected);
    ASSERT_FALSE(xml.empty());
    EXPECT_EQ(DtdProblems(xml, scratch), "");
  }
  gchar* described = nullptr;
  ASSERT_TRUE(g_file_get_contents(KORVANE_BUS_XML, &described, nullptr, nullptr));
  EXPECT_EQ(DtdProblems(described, scratch), "");
  g_free(described);
}

TEST_F(BusTest, ReleaseDuringARunEndsItQuietly) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  ASSERT_TRUE(CallServer(owner_.get(), path, "StartDownload",
                         Script({"status:before", "hold", "status:after"}))
                  .Ok());
  ASSERT_TRUE(signals.WaitForCount(2));
  // The Release is dispatched by the run itself, while it waits.
  ASSERT_TRUE(CallServer(owner_.get(), path, "Release").Ok());
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/2");
  SyncWithServer(owner_.get());
  EXPECT_THAT(signals.Summary(),
              ElementsAre("StatusChange Distributing symbols ...", "StatusChange before"));
  EXPECT_THAT(ServerObjects(owner_.get()), ElementsAre("2"));
}

TEST_F(BusTest, ReleaseDuringARunEndsTheServerBeforeItReturns) {
  SignalLog signals(owner_.get());
  const std::string running = Create(owner_.get());
  const std::string watching = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), watching, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  ASSERT_TRUE(CallServer(owner_.get(), running, "StartDownload", Script({"hold"})).Ok());
  ASSERT_TRUE(signals.WaitForCount(1));
  ASSERT_TRUE(CallServer(owner_.get(), running, "Release").Ok());
  // The end of a QuoteServer clears the processor that all of them share,
  // so the other object's reply finds none.
  ASSERT_TRUE(
      CallServer(owner_.get(), watching, "StartDownload", Script({"reply:Symbol;T:ABC"})).Ok());
  ASSERT_TRUE(signals.WaitForCount(4));
  EXPECT_THAT(
      signals.Summary(),
      ElementsAre("StatusChange Distributing symbols ...", "StatusChange Distributing symbols ...",
                  "StatusChange No quotes downloaded.", "DownloadAllDone"));
}

TEST_F(BusTest, ReleaseWhileACallIntoTheServerWaitsIsSafe) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  // The window waits inside StartDownload, as behind a message box, and the
  // Release is dispatched meanwhile.
  const auto started = CallLater(owner_.get(), path, kServerInterface, "StartDownload",
                                 Script({"modal", "status:after"}));
  ASSERT_TRUE(signals.WaitForCount(1));
  ASSERT_TRUE(CallServer(owner_.get(), path, "Release").Ok());
  ASSERT_TRUE(RunMainLoopUntil([&] { return started->done; }));
  EXPECT_TRUE(started->reply.Ok()) << started->reply.error << ": " << started->reply.message;
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/2");
  SyncWithServer(owner_.get());
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Distributing symbols ..."));
}

TEST_F(BusTest, OwnerLeavingEndsItsObjects) {
  const std::string ownerPath = Create(owner_.get());
  Create(owner_.get());
  const std::string otherPath = Create(other_.get());
  g_dbus_connection_close_sync(owner_.get(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil([&] {
    return ServerObjects(other_.get()) == std::vector<std::string>{"3"};
  })) << "objects left: "
      << ServerObjects(other_.get()).size();
  EXPECT_TRUE(CallServer(other_.get(), otherPath, "ShowOriginal").Ok());
  EXPECT_EQ(CallServer(other_.get(), ownerPath, "ShowOriginal").error, kUnknownObject);
}

TEST_F(BusTest, OwnerLeavingDuringARunEndsItQuietly) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  ASSERT_TRUE(
      CallServer(owner_.get(), path, "StartDownload", Script({"hold", "status:after"})).Ok());
  ASSERT_TRUE(signals.WaitForCount(1));
  g_dbus_connection_close_sync(owner_.get(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil([&] { return ServerObjects(other_.get()).empty(); }));
  const std::string next = Create(other_.get());
  EXPECT_EQ(next, "/Korvane/QuoteServer/2");
  EXPECT_TRUE(CallServer(other_.get(), next, "ShowOriginal").Ok());
}

TEST_F(BusTest, CancelDownloadEndsTheRunAfterTheCurrentStep) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  ASSERT_TRUE(CallServer(owner_.get(), path, "StartDownload",
                         Script({"status:before", "hold", "status:after"}))
                  .Ok());
  ASSERT_TRUE(signals.WaitForCount(2));
  ASSERT_TRUE(CallServer(owner_.get(), path, "CancelDownload").Ok());
  ASSERT_TRUE(signals.WaitForCount(3));
  SyncWithServer(owner_.get());
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Distributing symbols ...",
                                             "StatusChange before", "DownloadAllDone"));
}

TEST_F(BusTest, ServerEndsOnATerminationSignal) {
  SignalLog signals(owner_.get());
  const std::string path = Create(owner_.get());
  ASSERT_TRUE(CallServer(owner_.get(), path, "SetWebSite", g_variant_new("(i)", 1)).Ok());
  ASSERT_TRUE(
      CallServer(owner_.get(), path, "StartDownload", Script({"hold", "status:after"})).Ok());
  ASSERT_TRUE(signals.WaitForCount(1));
  const pid_t server = ServerProcess(owner_.get());
  ASSERT_GT(server, 0);
  ASSERT_EQ(kill(server, SIGTERM), 0);
  EXPECT_TRUE(RunMainLoopUntil([&] { return !NameHasOwner(owner_.get()); }));
  EXPECT_TRUE(RunMainLoopUntil([&] { return !ProcessRunning(server); }));
  EXPECT_THAT(signals.Summary(), ElementsAre("StatusChange Distributing symbols ..."));
}

class HostLimitTest : public BusTest {
 protected:
  HostLimitTest() : BusTest("300", "2") {}
};

TEST_F(HostLimitTest, ACreatePastTheLimitIsRefusedUntilAPlaceIsFree) {
  GObjectPtr<GDBusConnection> third = bus_.Connect();
  Create(owner_.get());
  Create(other_.get());
  const Reply refused = Call(third.get(), kClassPath, kClassInterface, "Create");
  EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.LimitsExceeded");
  EXPECT_THAT(refused.message, HasSubstr("already serves 2 host connections"));
  // A connection that has its place makes as many objects as it likes.
  EXPECT_EQ(Create(owner_.get()), "/Korvane/QuoteServer/3");
  g_dbus_connection_close_sync(other_.get(), nullptr, nullptr);
  EXPECT_TRUE(RunMainLoopUntil([&] {
    return Call(third.get(), kClassPath, kClassInterface, "Create").Ok();
  })) << bus_.Log();
}

class IdleExitTest : public BusTest {
 protected:
  IdleExitTest() : BusTest("1") {}
};

TEST_F(IdleExitTest, ServerEndsWhenNoObjectIsCreated) {
  const Reply started =
      CallBus(owner_.get(), "StartServiceByName", g_variant_new("(su)", kBusName, 0));
  ASSERT_TRUE(started.Ok()) << started.message;
  const pid_t server = ServerProcess(owner_.get());
  ASSERT_GT(server, 0);
  EXPECT_TRUE(RunMainLoopUntil([&] { return !NameHasOwner(owner_.get()); }));
  EXPECT_TRUE(RunMainLoopUntil([&] { return !ProcessRunning(server); }));
}

TEST_F(IdleExitTest, ServerStaysWhileItHoldsAnObjectAndEndsAfterItsRelease) {
  const std::string path = Create(owner_.get());
  const pid_t server = ServerProcess(owner_.get());
  // Three times the idle time, during which it must not end.
  RunMainLoopFor(std::chrono::seconds(3));
  ASSERT_TRUE(NameHasOwner(owner_.get()));
  ASSERT_TRUE(CallServer(owner_.get(), path, "Release").Ok());
  EXPECT_TRUE(RunMainLoopUntil([&] { return !NameHasOwner(owner_.get()); }));
  EXPECT_TRUE(RunMainLoopUntil([&] { return !ProcessRunning(server); }));
}

}  // namespace
}  // namespace korvane
