// The installed tree: cmake --install into a prefix of the test's own, then
// the installed programs as a user meets them there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/installed_tree.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using testing_support::ReadFile;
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
  e2e::ExpectTheBusRunsTheInstalledServer(prefix_->Path(), KORVANE_DEMO_SITE);
}

// The window module is found beside the installed program, not where the
// build was configured to install it.
TEST_F(InstallTest, TheInstalledCommandFindsItsWindowModuleUnderThePrefix) {
  EXPECT_TRUE(std::filesystem::exists(Installed("lib/korvane/libkorvane-gtk.so")));
  e2e::ExpectTheCommandFindsItsWindowModule(prefix_->Path());
}

TEST_F(InstallTest, EveryManualPageRenders) {
  e2e::ExpectEveryManualPageRenders(prefix_->Path(), "");
  const ToolResult korvane = e2e::RunProgram(
      {"man", "-l", "-P", "cat", Installed("share/man/man1/korvane.1")}, {{"MANWIDTH", "80"}});
  EXPECT_THAT(korvane.output,
              AllOf(HasSubstr("Exit status:"), HasSubstr("--fields=LIST"), HasSubstr("130")));
  // The configuration file's example stands in its FILES section as an
  // example, not as sections of the page of their own.
  const std::string files = korvane.output.substr(korvane.output.find("\nFILES\n"));
  EXPECT_THAT(files.substr(0, files.find("\nEXAMPLES\n")),
              AllOf(HasSubstr("  [quote]\n"), HasSubstr("  [lists]\n"),
                    HasSubstr("sites = yahoo,stockwatch,canoe")));
  EXPECT_THAT(korvane.output, AllOf(Not(HasSubstr("\nQUOTE\n")), Not(HasSubstr("\nLISTS\n"))));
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
