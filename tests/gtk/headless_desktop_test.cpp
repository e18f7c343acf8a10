// The desktop platform where no window can show: nothing of GTK or WebKit is
// loaded, message boxes go to standard error without waiting, and pages only
// go to their files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gtk/desktop_fixture.h"
#include "sites/site_table.h"

namespace korvane::testing_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr char kHeadlessNotice[] = "Korvane: running without windows: ";

// A display number that no X server on this machine listens on.
std::string UnusedDisplay() {
  for (int number = 990;; ++number) {
    const std::string name = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + name) &&
        !std::filesystem::exists("/tmp/.X" + name + "-lock"))
      return ":" + name;
  }
}

using HeadlessDesktopTest = DesktopTest;

TEST_F(HeadlessDesktopTest, WithoutADisplayNothingOfGtkOrWebKitIsLoaded) {
  ChildProcess& probe = StartProbe(BaseEnvironment());
  site_.SetFallback(Page("<html><body>Quotes</body></html>"));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  for (const char* library : {"/libgtk-3.so", "/libgdk-3.so", "/libwebkit2gtk-4.1.so",
                              "/libjavascriptcoregtk-4.1.so", "/libkorvane-gtk.so"})
    EXPECT_TRUE(Command(probe, std::string("mapped ") + library, "mapped no")) << library;
}

TEST_F(HeadlessDesktopTest, WithoutADisplayShowOriginalOnlyWritesTheFile) {
  ChildProcess& probe = StartProbe(BaseEnvironment());
  site_.SetFallback(Page("<html><body>Quotes</body></html>"));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  EXPECT_EQ(SavedFile("QOriginal.htm"), "<html><body>Quotes</body></html>\r\n");
}

TEST_F(HeadlessDesktopTest, WithoutADisplayWaitForWindowsClosedReturnsAtOnce) {
  ChildProcess& probe = StartProbe(BaseEnvironment());
  ASSERT_TRUE(Command(probe, "show-original"));
  EXPECT_TRUE(Command(probe, "wait-closed", "closed"));
}

TEST_F(HeadlessDesktopTest, WithoutADisplayAMessageBoxGoesToStandardErrorAndTheRunGoesOn) {
  ChildProcess& probe = StartProbe(BaseEnvironment());
  site_.SetFallback(Page(""));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  const std::string errors = ProbeErrors();
  EXPECT_THAT(errors,
              HasSubstr("Korvane (information): Quote server doesn't return any quotes!\n"));
  // No display named is the ordinary headless case: not worth a word.
  EXPECT_THAT(errors, Not(HasSubstr(kHeadlessNotice)));
}

TEST_F(HeadlessDesktopTest, ADisplayThatCannotBeOpenedLeavesTheProcessHeadlessAndSaysWhy) {
  ChildEnvironment environment = BaseEnvironment();
  const std::string display = UnusedDisplay();
  environment.Set("DISPLAY", display);
  ChildProcess& probe = StartProbe(environment);
  site_.SetFallback(Page(""));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));  // the box does not wait
  const std::string errors = ProbeErrors();
  EXPECT_THAT(errors, HasSubstr(std::string(kHeadlessNotice) +
                                "cannot open the display (DISPLAY=" + display + ")\n"));
  EXPECT_THAT(errors,
              HasSubstr("Korvane (information): Quote server doesn't return any quotes!\n"));
}

TEST_F(HeadlessDesktopTest, KorvaneShowOriginalWithoutADisplayWaitsForNoWindow) {
  site_.SetFallback(Page("<html><body>Quotes</body></html>"));
  ChildProcess korvane({KORVANE_CLI, "quote", "--site", "yahoo", "--show-original", "T:ABC"},
                       BaseEnvironment(), dir_.Path() + "/korvane.err");
  EXPECT_EQ(korvane.Finish(kAnswerDeadline), 1);
  const std::string errors = ReadFile(dir_.Path() + "/korvane.err");
  EXPECT_THAT(errors,
              HasSubstr("The last reply is saved in " + dir_.Path() + "/korvane/QOriginal.htm"));
  EXPECT_EQ(SavedFile("QOriginal.htm"), "<html><body>Quotes</body></html>\r\n");
}

TEST_F(HeadlessDesktopTest, KorvaneShowOriginalSaysNothingIsSavedWhenThePageCannotBeWritten) {
  site_.SetFallback(Page("<html><body>Quotes</body></html>"));
  const std::string blocked = dir_.Path() + "/not-a-directory";
  ASSERT_TRUE(g_file_set_contents(blocked.c_str(), "x", -1, nullptr));
  ChildEnvironment environment = BaseEnvironment();
  environment.Set("XDG_CACHE_HOME", blocked + "/cache");
  ChildProcess korvane({KORVANE_CLI, "quote", "--site", "yahoo", "--show-original", "T:ABC"},
                       environment, dir_.Path() + "/korvane.err");
  EXPECT_EQ(korvane.Finish(kAnswerDeadline), 1);
  const std::string errors = ReadFile(dir_.Path() + "/korvane.err");
  EXPECT_THAT(errors, HasSubstr("QOriginal.htm not written"));
  EXPECT_THAT(errors, Not(HasSubstr("The last reply is saved in")));
}

TEST(DesktopPrograms, LinkNeitherGtkNorWebKit) {
  for (const char* program : {KORVANE_CLI, KORVANE_PAGE_PROBE}) {
    const ToolResult libraries = RunTool({"ldd", program}, ChildEnvironment());
    ASSERT_EQ(libraries.status, 0) << program;
    EXPECT_THAT(libraries.output, HasSubstr("libglib-2.0")) << program << " (ldd saw nothing?)";
    EXPECT_THAT(libraries.output, Not(HasSubstr("libgtk"))) << program;
    EXPECT_THAT(libraries.output, Not(HasSubstr("libgdk"))) << program;
    EXPECT_THAT(libraries.output, Not(HasSubstr("libwebkit"))) << program;
    EXPECT_THAT(libraries.output, Not(HasSubstr("libjavascriptcore"))) << program;
  }
}

}  // namespace
}  // namespace korvane::testing_support
