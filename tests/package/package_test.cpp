// The Debian package as a user gets it: made by CPack from this build tree
// (the package_build test runs first), checked by lintian, unpacked with
// dpkg-deb into a root of the test's own, and its programs run from there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/installed_tree.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::ToolResult;

// Every file under `root`, as a path relative to it.
std::set<std::string> FilesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_directory())
      files.insert(std::filesystem::relative(entry.path(), root).generic_string());
  }
  return files;
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ToolResult unpacked =
        e2e::RunProgram({KORVANE_DPKG_DEB, "-x", KORVANE_PACKAGE, root_.Path()}, {});
    ASSERT_EQ(unpacked.status, 0) << unpacked.errors;
  }

  std::string Unpacked(const std::string& path) const { return root_.Path() + "/" + path; }

  TempDir root_;
};

TEST(PackageCheckTest, LintianFindsNoError) {
  const ToolResult lint =
      e2e::RunProgram({KORVANE_LINTIAN, "--fail-on", "error", KORVANE_PACKAGE}, {});
  EXPECT_EQ(lint.status, 0) << lint.output << lint.errors;
  EXPECT_THAT(lint.output, Not(ContainsRegex("(^|\n)E: "))) << lint.output;
}

TEST(PackageCheckTest, IsNamedByVersionAndArchitectureAndDependsOnWhatItsBinariesLink) {
  std::vector<std::string> packages;
  for (const auto& entry : std::filesystem::directory_iterator(KORVANE_PACKAGE_DIR)) {
    if (entry.path().extension() == ".deb") packages.push_back(entry.path().filename());
  }
  EXPECT_THAT(packages, ElementsAre("korvane_" KORVANE_VERSION "_" KORVANE_ARCHITECTURE ".deb"));

  const ToolResult fields = e2e::RunProgram(
      {KORVANE_DPKG_DEB, "--field", KORVANE_PACKAGE, "Package", "Version", "Architecture"}, {});
  ASSERT_EQ(fields.status, 0) << fields.errors;
  EXPECT_EQ(fields.output, "Package: korvane\nVersion: " KORVANE_VERSION
                           "\nArchitecture: " KORVANE_ARCHITECTURE "\n");

  // Nothing names these but dpkg-shlibdeps, from the libraries the programs
  // and the window module link, each with the least version it found.
  const ToolResult depends =
      e2e::RunProgram({KORVANE_DPKG_DEB, "--field", KORVANE_PACKAGE, "Depends"}, {});
  ASSERT_EQ(depends.status, 0) << depends.errors;
  for (const char* library : {"libc6", "libstdc\\+\\+6", "libcurl4", "libglib2\\.0-0", "libgtk-3-0",
                              "libwebkit2gtk-4\\.1-0"}) {
    EXPECT_THAT(depends.output, ContainsRegex(std::string("(^|, )") + library + "[a-z0-9]* \\(>= "))
        << library;
  }
}

// What `cmake --install` lays out under /usr is what the package holds, the
// manual pages compressed, with the copyright file and the changelog: a
// file that an install rule adds later is packaged without more ado.
TEST_F(PackageTest, HoldsWhatTheInstallRulesInstall) {
  TempDir staged;
  const ToolResult installed =
      e2e::RunProgram({KORVANE_CMAKE, "--install", KORVANE_BUILD_TREE, "--prefix", "/usr"},
                      {{"DESTDIR", staged.Path()}});
  ASSERT_EQ(installed.status, 0) << installed.errors;
  std::set<std::string> expected = {"usr/share/doc/korvane/copyright",
                                    "usr/share/doc/korvane/changelog.gz"};
  for (const std::string& file : FilesUnder(staged.Path()))
    expected.insert(file.starts_with("usr/share/man/") ? file + ".gz" : file);
  EXPECT_EQ(FilesUnder(root_.Path()), expected);

  // The ones a user looks for by name.
  for (const char* file : {"usr/bin/korvane", "usr/bin/korvane-server", "usr/bin/korvane-demo-site",
                           "usr/libexec/korvane/korvane-worker",
                           "usr/share/dbus-1/services/Korvane.QuoteServer.service",
                           "usr/share/dbus-1/interfaces/Korvane.QuoteServer.xml",
                           "usr/share/bash-completion/completions/korvane"}) {
    EXPECT_TRUE(std::filesystem::exists(Unpacked(file))) << file;
  }
  EXPECT_THAT(ReadFile(Unpacked("usr/share/doc/korvane/copyright")), HasSubstr("Copyright "));
}

TEST_F(PackageTest, EveryManualPageRenders) {
  e2e::ExpectEveryManualPageRenders(Unpacked("usr"), ".gz");
}

// The activation file names /usr/bin/korvane-server, where apt puts it. The
// unpacked tree is not there, so the test points that one line at the
// unpacked program and leaves the rest of the file, and the bus's service
// directory, as the package has them.
TEST_F(PackageTest, TheBusStartsTheUnpackedServerWhichQuotesTheDemoSite) {
  const std::string serviceFile = Unpacked("usr/share/dbus-1/services/Korvane.QuoteServer.service");
  std::string service = ReadFile(serviceFile);
  const std::string installedServer = "/usr/bin/korvane-server\n";
  ASSERT_THAT(service, HasSubstr("\nExec=/usr/bin/korvane-server\n"));
  service.replace(service.find(installedServer), installedServer.size(),
                  root_.Path() + installedServer);
  std::ofstream(serviceFile) << service;
  e2e::ExpectTheBusRunsTheInstalledServer(Unpacked("usr"), Unpacked("usr/bin/korvane-demo-site"));
}

// The window module is wherever the package's library directory put it.
TEST_F(PackageTest, TheUnpackedCommandFindsItsWindowModule) {
  e2e::ExpectTheCommandFindsItsWindowModule(Unpacked("usr"));
}

}  // namespace
}  // namespace korvane
