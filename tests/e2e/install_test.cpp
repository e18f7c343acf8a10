// The installed tree: cmake --install into a prefix of the test's own, then
// the installed programs as a user meets them there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/e2e_support.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::CallBus;
using testing_support::ChildrenOf;
using testing_support::PrivateBus;
using testing_support::ReadFile;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::ToolResult;

class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir();
    installed_ = new ToolResult(e2e::RunProgram(
        {KORVANE_CMAKE, "--install", KORVANE_BUILD_TREE, "--prefix", prefix_->Path()}, {}));
  }
  static void TearDownTestSuite() {
    delete installed_;
    delete prefix_;
  }
  void SetUp() override { ASSERT_EQ(installed_->status, 0) << installed_->errors; }

  static std::string Installed(const std::string& path) { return prefix_->Path() + "/" + path; }

  static TempDir* prefix_;
  static ToolResult* installed_;
};

TempDir* InstallTest::prefix_ = nullptr;
ToolResult* InstallTest::installed_ = nullptr;

TEST_F(InstallTest, TheBusStartsTheInstalledServer) {
  EXPECT_THAT(ReadFile(Installed("share/dbus-1/services/Korvane.QuoteServer.service")),
              HasSubstr("\nExec=" + Installed("bin/korvane-server") + "\n"));
  e2e::DemoSiteProcess site;
  TempDir cache;
  const std::map<std::string, std::string> environment = {{"http_proxy", site.ProxyUrl()},
                                                          {"no_proxy", ""},
                                                          {"XDG_CACHE_HOME", cache.Path()},
                                                          {"DISPLAY", ""},
                                                          {"WAYLAND_DISPLAY", ""}};
  PrivateBus bus(Installed("share/dbus-1/services"), environment);
  std::map<std::string, std::string> client = environment;
  client["DBUS_SESSION_BUS_ADDRESS"] = bus.Address();
  const ToolResult quotes = e2e::RunProgram(
      {Installed("bin/korvane"), "quote", "--bus", "-s", "yahoo", "-f", "csv", "T:ABC"}, client);
  ASSERT_EQ(quotes.status, 0) << quotes.errors << bus.Log();
  EXPECT_THAT(quotes.output, HasSubstr("\r\nT:ABC,"));

  GObjectPtr<GDBusConnection> connection = bus.Connect();
  const Reply pid = CallBus(connection.get(), "GetConnectionUnixProcessID",
                            g_variant_new("(s)", "Korvane.QuoteServer"));
  ASSERT_TRUE(pid.Ok()) << pid.message;
  guint32 id = 0;
  g_variant_get(pid.value.get(), "(u)", &id);
  const std::string process = "/proc/" + std::to_string(id);
  EXPECT_EQ(std::filesystem::read_symlink(process + "/exe"),
            std::filesystem::path(Installed("bin/korvane-server")));
  // The router keeps a worker started ahead of need: the installed one,
  // found from where the server itself is. The worker of the run above may
  // still be ending beside it.
  std::vector<std::filesystem::path> workers;
  for (const pid_t child : ChildrenOf(static_cast<pid_t>(id))) {
    std::error_code gone;
    const auto program =
        std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", gone);
    if (!gone) workers.push_back(program);
  }
  ASSERT_FALSE(workers.empty()) << "the router has no worker";
  EXPECT_THAT(workers, Each(std::filesystem::path(Installed("libexec/korvane/korvane-worker"))));
}

// The window module is found beside the installed program, not where the
// build was configured to install it: the module opens the display (and
// says why it cannot), which it could not do if it was not found.
TEST_F(InstallTest, TheInstalledCommandFindsItsWindowModuleUnderThePrefix) {
  EXPECT_TRUE(std::filesystem::exists(Installed("lib/korvane/libkorvane-gtk.so")));
  TempDir cache;
  const ToolResult result = e2e::RunProgram(
      {Installed("bin/korvane"), "quote", "-s", "yahoo", "--show-original", "T:ABC"},
      {{"http_proxy", "http://127.0.0.1:1"},
       {"XDG_CACHE_HOME", cache.Path()},
       {"DISPLAY", ":32766"},
       {"KORVANE_GTK_MODULE", ""}});
  EXPECT_THAT(result.errors, AllOf(HasSubstr("cannot open the display (DISPLAY=:32766)"),
                                   Not(HasSubstr("cannot load the window module"))));
}

TEST_F(InstallTest, EveryManualPageRenders) {
  for (const char* page : {"korvane", "korvane-server", "korvane-demo-site"}) {
    const ToolResult rendered = e2e::RunProgram(
        {"man", "-l", "-P", "cat", Installed(std::string("share/man/man1/") + page + ".1")},
        {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(rendered.status, 0) << page << rendered.errors;
    EXPECT_EQ(rendered.errors, "") << page;
    EXPECT_THAT(rendered.output, AllOf(HasSubstr("NAME"), HasSubstr(std::string(page) + " - ")))
        << page;
  }
  const ToolResult korvane = e2e::RunProgram(
      {"man", "-l", "-P", "cat", Installed("share/man/man1/korvane.1")}, {{"MANWIDTH", "80"}});
  EXPECT_THAT(korvane.output,
              AllOf(HasSubstr("Exit status:"), HasSubstr("--fields=LIST"), HasSubstr("130")));
}

TEST_F(InstallTest, BashCompletesTheSitesFormatsAndOptions) {
  const std::string script =
      "source /usr/share/bash-completion/bash_completion\n"
      "source '" +
      Installed("share/bash-completion/completions/korvane") +
      "'\n"
      "complete_line() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1));\n"
      "  COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=();\n"
      "  _korvane korvane \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\";\n"
      "  echo \"${COMPREPLY[*]}\"; }\n"
      "complete_line korvane quote --site y\n"
      "complete_line korvane quote -f c\n"
      "complete_line korvane quote --qu\n"
      "complete_line korvane q\n";
  const ToolResult completed = e2e::RunProgram({"/bin/bash", "-c", script}, {});
  EXPECT_EQ(completed.status, 0) << completed.errors;
  EXPECT_EQ(completed.output, "yahoo\ncsv\n--quiet\nquote\n") << completed.errors;
}

}  // namespace
}  // namespace korvane
