// The page window and the message box as a user meets them: real windows on
// a virtual X display, watched through the window system and screenshots,
// driven by a probe process that runs the real download window on the
// desktop platform and its GTK module.
//
// There is no window manager: the tests send the close request themselves
// and give windows the keyboard with xdotool. WebKit needs no environment of
// its own under Xvfb, not even as root: its sandbox and its compositing run
// as they are. Every request of the probes, WebKit's included, goes to the
// scripted site on 127.0.0.1 as their proxy.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "gtk/desktop_fixture.h"
#include "gtk/virtual_display.h"
#include "gtk/window_system.h"
#include "sites/site_table.h"

namespace korvane::testing_support {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A colour channel drawn from a fraction: within rounding.
auto Near(int value) {
  return ::testing::AllOf(::testing::Ge(value - 1), ::testing::Le(value + 1));
}

constexpr char kCaption[] = "Quote Server Information";
constexpr char kBoxTitle[] = "Korvane";

constexpr Rgb kBlue{32, 96, 224};
constexpr Rgb kOrange{240, 144, 32};
constexpr Rgb kGreen{32, 160, 64};
constexpr Rgb kRed{224, 32, 32};

std::string Css(Rgb colour) {
  return "rgb(" + std::to_string(colour.red) + "," + std::to_string(colour.green) + "," +
         std::to_string(colour.blue) + ")";
}

// A reply that paints the whole view in one colour.
std::string SolidPage(Rgb colour) {
  return "<html><head><title>Quotes</title></head><body style=\"background-color:" + Css(colour) +
         "\"></body></html>";
}

bool Filled(const Image& image, Rgb colour) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!(image.At(x, y) == colour)) return false;
    }
  }
  return image.width > 0;
}

class DesktopWindowTest : public DesktopTest {
 protected:
  static void SetUpTestSuite() { display_ = new VirtualDisplay(); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  void SetUp() override {
    ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
    windows_.emplace(display_->Name());
  }

  ChildEnvironment DisplayEnvironment() const {
    ChildEnvironment environment = BaseEnvironment();
    environment.Set("DISPLAY", display_->Name());
    return environment;
  }

  ChildProcess& StartProbeOnDisplay() { return StartProbe(DisplayEnvironment()); }

  // The id of the one window on screen with this title, once there is one.
  std::string VisibleWindow(const std::string& title) {
    std::vector<std::string> found;
    WaitUntil([&] {
      found = windows_->FindWindows(title, true);
      return !found.empty();
    });
    EXPECT_EQ(found.size(), 1u) << "windows on screen titled " << title;
    return found.empty() ? "" : found.front();
  }

  // Waits until the window shows nothing but `colour`; false when it never
  // does (a page that did not load, or another one).
  bool ComesToShow(const std::string& id, Rgb colour) {
    return WaitUntil([&] {
      const std::optional<Image> shot = windows_->Capture(id);
      return shot && Filled(*shot, colour);
    });
  }

  bool StaysMapped(const std::string& id, bool mapped) {
    return WaitUntil([&] { return windows_->Inspect(id).viewable == mapped; });
  }

  static VirtualDisplay* display_;
  std::optional<WindowSystem> windows_;
};

VirtualDisplay* DesktopWindowTest::display_ = nullptr;

TEST_F(DesktopWindowTest, ShowOriginalShowsTheLastReplyInAWindowOfTheGivenSize) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(SolidPage(kBlue)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  EXPECT_TRUE(windows_->FindWindows(kCaption, true).empty()) << "shown before ShowOriginal";

  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  const WindowInfo info = windows_->Inspect(id);
  EXPECT_TRUE(info.viewable);
  EXPECT_EQ(info.width, 405);
  EXPECT_EQ(info.height, 212);
  EXPECT_EQ(windows_->Property(id, "WM_NAME"), "WM_NAME(STRING) = \"Quote Server Information\"");
  EXPECT_TRUE(ComesToShow(id, kBlue));
}

TEST_F(DesktopWindowTest, TwoShowOriginalCallsLeaveOneWindowOnScreen) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(SolidPage(kBlue)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(ComesToShow(id, kBlue));
  EXPECT_EQ(windows_->FindWindows(kCaption, true).size(), 1u);
}

TEST_F(DesktopWindowTest, ACloseRequestHidesTheWindowAndShowOriginalBringsItBackWithNewerContent) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(SolidPage(kBlue)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(ComesToShow(id, kBlue));

  windows_->RequestClose(id);
  EXPECT_TRUE(StaysMapped(id, false)) << "still on screen after the close request";
  EXPECT_TRUE(windows_->Inspect(id).exists) << "the window was destroyed, not hidden";

  site_.SetFallback(Page(SolidPage(kOrange)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  EXPECT_FALSE(windows_->Inspect(id).viewable) << "a download showed the window";
  ASSERT_TRUE(Command(probe, "show-original"));
  EXPECT_TRUE(StaysMapped(id, true));
  EXPECT_EQ(windows_->FindWindows(kCaption, true), std::vector<std::string>{id});
  EXPECT_TRUE(ComesToShow(id, kOrange));
}

TEST_F(DesktopWindowTest, TheBrowserViewFollowsAResizeOfTheWindow) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(SolidPage(kBlue)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(ComesToShow(id, kBlue));

  RunTool({"xdotool", "windowsize", id, "640", "360"}, windows_->Environment());
  EXPECT_TRUE(WaitUntil([&] {
    const std::optional<Image> shot = windows_->Capture(id);
    return shot && shot->width == 640 && shot->height == 360 && Filled(*shot, kBlue);
  }));
}

TEST_F(DesktopWindowTest, TheWindowCarriesTheProgramsOwnIcon) {
  ChildProcess& probe = StartProbeOnDisplay();
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());

  // _NET_WM_ICON holds width, height and the ARGB pixels of each size in turn.
  const std::vector<std::uint32_t> icons = windows_->Cardinals(id, "_NET_WM_ICON");
  std::optional<std::size_t> icon48;
  for (std::size_t at = 0; at + 2 <= icons.size(); at += 2 + icons[at] * icons[at + 1]) {
    if (icons[at] == 48 && icons[at + 1] == 48) icon48 = at + 2;
  }
  ASSERT_TRUE(icon48) << "no 48x48 icon among " << icons.size() << " cardinals";
  const auto pixel = [&](int x, int y) {
    const std::uint32_t argb = icons[*icon48 + y * 48 + x];
    return std::vector<int>{static_cast<int>(argb >> 24), static_cast<int>((argb >> 16) & 0xff),
                            static_cast<int>((argb >> 8) & 0xff), static_cast<int>(argb & 0xff)};
  };
  EXPECT_THAT(pixel(24, 41), ElementsAre(255, Near(28), Near(89), Near(115)))
      << "the tile below the price line";
  EXPECT_THAT(pixel(38, 13), ElementsAre(255, Near(245), Near(184), Near(5)))
      << "the dot at the end of the price line";
  EXPECT_EQ(pixel(0, 0)[0], 0) << "the corner outside the rounded tile";
}

TEST_F(DesktopWindowTest, AScriptInTheReplyDoesNotRun) {
  ChildProcess& probe = StartProbeOnDisplay();
  // Either way of running code would paint the page red.
  site_.SetFallback(Page("<html><head><title>Quotes</title></head><body style=\"background-color:" +
                         Css(kGreen) + "\" onload=\"document.body.style.backgroundColor='" +
                         Css(kRed) + "'\"><script>document.body.style.backgroundColor='" +
                         Css(kRed) + "';</script></body></html>"));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(ComesToShow(id, kGreen));
  // The load event comes after the first paint; give it its chance.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(ComesToShow(id, kGreen));
}

TEST_F(DesktopWindowTest, APageThatLeadsToAFileStartsNoDownload) {
  // A refresh needs no script: the page moves on to an archive that asks to
  // be saved, which a browser would write into the home directory.
  HttpResponse archive;
  archive.contentType = "application/zip";
  archive.headers.push_back({"Content-Disposition", "attachment; filename=quotes.zip"});
  archive.body = std::string("PK\x03\x04", 4) + std::string(1000, 'x');
  site_.SetReplyFor("/quotes.zip", archive);
  site_.SetFallback(
      Page("<html><head><meta http-equiv=\"refresh\" content=\"0; "
           "url=http://files.example.com/quotes.zip\"></head><body style=\"background-color:" +
           Css(kGreen) + "\"></body></html>"));
  const std::string home = dir_.Path() + "/home";
  std::filesystem::create_directory(home);
  ChildEnvironment environment = DisplayEnvironment();
  environment.Set("HOME", home).Unset("XDG_CONFIG_HOME").Unset("XDG_DATA_HOME");
  ChildProcess& probe = StartProbe(environment);
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());

  ASSERT_TRUE(WaitUntil([&] {
    for (const HttpRequest& request : site_.Requests()) {
      if (request.path == "/quotes.zip") return true;
    }
    return false;
  })) << "the page did not move on";
  std::this_thread::sleep_for(std::chrono::seconds(2));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  EXPECT_TRUE(ComesToShow(id, kGreen));
}

TEST_F(DesktopWindowTest, AStockwatchPageWithoutQuotesShowsInTheSharedPageWindow) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page("<html><head><title>Notice</title></head><body style=\"background-color:" +
                         Css(kOrange) + "\"></body></html>"));
  ASSERT_TRUE(Download(probe, vlStockwatch, "T:ABC"));
  // The server's own window stays hidden; the shared one shows the page.
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  const WindowInfo info = windows_->Inspect(id);
  EXPECT_EQ(info.width, 405);
  EXPECT_EQ(info.height, 212);
  // The page is saved between double quotes, which show at its top left.
  EXPECT_TRUE(WaitUntil([&] {
    const std::optional<Image> shot = windows_->Capture(id);
    return shot && shot->At(shot->width / 2, shot->height / 2) == kOrange &&
           shot->At(shot->width - 1, shot->height - 1) == kOrange;
  }));
}

TEST_F(DesktopWindowTest, TheChartPageOfTheLoadStepGoesThroughTheProxy) {
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(SolidPage(kBlue)));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));
  const auto chartRequested = [&] {
    for (const HttpRequest& request : site_.Requests()) {
      if (request.viaProxy && request.host == "www.stockwatch.com" &&
          request.path == "/sw/qqidx.dbm?")
        return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitUntil(chartRequested));
}

TEST_F(DesktopWindowTest, WaitForWindowsClosedReturnsWhenTheUserClosesTheWindow) {
  ChildProcess& probe = StartProbeOnDisplay();
  ASSERT_TRUE(Command(probe, "show-original"));
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty());
  probe.Send("wait-closed");
  EXPECT_FALSE(probe.WaitForLine("closed", std::chrono::seconds(1))) << "returned while shown";
  windows_->RequestClose(id);
  EXPECT_TRUE(probe.WaitForLine("closed", kAnswerDeadline));
}

struct BoxCase {
  const char* name;
  int site;
  std::string reply;
  std::string text;  // as the box shows it, one line per line
  bool warning;
};

const BoxCase kBoxCases[] = {
    {"EmptyReply", vlYahoo, "", "Quote server doesn't return any quotes!", false},
    {"ProxyPage", vlYahoo, "<html><body>Proxy Client Configuration</body></html>",
     "Proxy Client Configuration Problem", true},
    {"StockwatchUnavailable", vlStockwatch, "Service Temporarily Unavailable",
     "No quotes downloaded for symbols:\nT:ABC\nCanada-Stockwatch: Service Temporarily "
     "Unavailable.\nPlease select another service provider.",
     true},
};

void PrintTo(const BoxCase& box, std::ostream* out) {
  *out << box.name;
}

constexpr char kInformationIcon[] = "/usr/share/icons/Adwaita/48x48/legacy/dialog-information.png";
constexpr char kWarningIcon[] = "/usr/share/icons/Adwaita/48x48/legacy/dialog-warning.png";

class MessageBoxTest : public DesktopWindowTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBoxTest, ShowsTitleIconAndTextAndHoldsTheRunUntilOk) {
  const BoxCase& box = GetParam();
  ChildProcess& probe = StartProbeOnDisplay();
  site_.SetFallback(Page(box.reply));
  ASSERT_TRUE(Command(probe, "site " + std::to_string(box.site)));
  ASSERT_TRUE(Command(probe, "download T:ABC"));
  const std::string id = VisibleWindow(kBoxTitle);
  ASSERT_FALSE(id.empty());

  EXPECT_EQ(windows_->Property(id, "_NET_WM_NAME"), "_NET_WM_NAME(UTF8_STRING) = \"Korvane\"");
  EXPECT_THAT(windows_->Property(id, "_NET_WM_STATE"), HasSubstr("_NET_WM_STATE_MODAL"));

  // The icon is looked for on the box's own background, once the box is
  // painted.
  const char* icon = box.warning ? kWarningIcon : kInformationIcon;
  const char* otherIcon = box.warning ? kInformationIcon : kWarningIcon;
  std::optional<Image> shot;
  const auto showsIcon = [&](const char* path) {
    const std::optional<Image> expected = LoadImageOver(path, shot->At(1, 1));
    return expected && ContainsImage(*shot, *expected, 8);
  };
  ASSERT_TRUE(WaitUntil([&] {
    shot = windows_->Capture(id);
    return shot && showsIcon(icon);
  })) << "the box lacks its icon";
  EXPECT_FALSE(showsIcon(otherIcon)) << "the box shows the other icon";

  // While the box is open the run waits, and calls still get through.
  EXPECT_TRUE(Command(probe, "ping", "pong"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Command(probe, "ping", "pong"));
  for (const std::string& line : probe.Seen())
    EXPECT_NE(line, "alldone") << "the run went on while the box was open";

  // The text is selectable: taking the keyboard focus to it selects it all.
  windows_->PressKeys(id, "shift+Tab");
  std::string selected;
  EXPECT_TRUE(WaitUntil([&] {
    selected = windows_->PrimarySelection();
    return selected == box.text;
  })) << "selected: "
      << selected;

  windows_->PressKeys(id, "Tab");
  windows_->PressKeys(id, "Return");
  EXPECT_TRUE(probe.WaitForLine("alldone", kAnswerDeadline));
  EXPECT_TRUE(WaitUntil([&] { return windows_->FindWindows(kBoxTitle, true).empty(); }));
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxTest, ::testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopWindowTest, AMissingWindowModuleLeavesTheProcessHeadlessAndSaysWhy) {
  ChildEnvironment environment = DisplayEnvironment();
  environment.Set("KORVANE_GTK_MODULE", dir_.Path() + "/no-such-module.so");
  ChildProcess& probe = StartProbe(environment);
  site_.SetFallback(Page(""));
  ASSERT_TRUE(Download(probe, vlYahoo, "T:ABC"));  // the box does not wait
  EXPECT_TRUE(Command(probe, "mapped /libgtk-3.so", "mapped no"));
  ASSERT_TRUE(Command(probe, "show-original"));
  EXPECT_TRUE(windows_->FindWindows(kCaption, false).empty());
  const std::string errors = ProbeErrors();
  EXPECT_THAT(errors,
              HasSubstr("Korvane: running without windows: cannot load the window module: "));
  EXPECT_THAT(errors,
              HasSubstr("Korvane (information): Quote server doesn't return any quotes!\n"));
}

TEST_F(DesktopWindowTest, KorvaneGtkModuleNamesTheModuleToLoad) {
  const std::string copy = dir_.Path() + "/libkorvane-gtk-copy.so";
  std::filesystem::copy_file(KORVANE_GTK_MODULE_BUILT, copy);
  ChildEnvironment environment = DisplayEnvironment();
  environment.Set("KORVANE_GTK_MODULE", copy);
  ChildProcess& probe = StartProbe(environment);
  ASSERT_TRUE(Command(probe, "show-original"));
  EXPECT_FALSE(VisibleWindow(kCaption).empty());
  EXPECT_TRUE(Command(probe, "mapped " + copy, "mapped yes"));
  EXPECT_TRUE(Command(probe, "mapped /libwebkit2gtk-4.1.so", "mapped yes"));
  EXPECT_TRUE(Command(probe, "mapped " KORVANE_GTK_MODULE_BUILT, "mapped no"));
}

TEST_F(DesktopWindowTest, KorvaneShowOriginalKeepsTheWindowUpUntilTheUserClosesIt) {
  site_.SetFallback(Page(SolidPage(kBlue)));
  ChildProcess korvane({KORVANE_CLI, "quote", "--site", "yahoo", "--show-original", "-f", "csv",
                        "--fields", "Symbol,Last", "T:ABC"},
                       DisplayEnvironment(), dir_.Path() + "/korvane.err");
  const std::string id = VisibleWindow(kCaption);
  ASSERT_FALSE(id.empty()) << "korvane " << (korvane.Running() ? "still runs" : "has ended")
                           << " after " << site_.Requests().size() << " request(s); it said:\n"
                           << ReadFile(dir_.Path() + "/korvane.err");
  EXPECT_TRUE(ComesToShow(id, kBlue));
  // The quotes (here only the heading line: the page holds none) are out
  // while the window is up.
  const std::optional<std::string> heading = korvane.ReadLine(kAnswerDeadline);
  ASSERT_TRUE(heading);
  EXPECT_EQ(heading->rfind("Symbol", 0), 0u) << *heading;
  EXPECT_TRUE(korvane.Running());

  windows_->RequestClose(id);
  EXPECT_EQ(korvane.Finish(kAnswerDeadline), 1) << ReadFile(dir_.Path() + "/korvane.err");
}

// A script run where a display happens to be: the server's message boxes
// become lines on standard error, no dialog is opened, and nothing waits.
TEST_F(DesktopWindowTest, KorvaneOnADisplayOpensNoDialogAndNeverWaits) {
  const struct {
    const char* site;
    const char* reply;
    const char* line;
  } cases[] = {
      {"yahoo", "", "korvane: warning: Quote server doesn't return any quotes!\n"},
      {"stockwatch", "Please wait...",
       "korvane: warning: Canada-Stockwatch: No quotes downloaded for symbols: T:ABC\n"},
  };
  for (const auto& c : cases) {
    site_.SetFallback(Page(c.reply));
    const std::string errors = dir_.Path() + "/korvane-" + c.site + ".err";
    ChildProcess korvane({KORVANE_CLI, "quote", "--site", c.site, "T:ABC"}, DisplayEnvironment(),
                         errors);
    EXPECT_EQ(korvane.Finish(kAnswerDeadline), 1) << c.site << ": hung on a dialog?";
    EXPECT_THAT(ReadFile(errors), HasSubstr(c.line));
    EXPECT_THAT(ReadFile(errors), HasSubstr("korvane: T:ABC: no quote returned\n"));
    EXPECT_TRUE(windows_->FindWindows("Korvane", false).empty());
  }
}

}  // namespace
}  // namespace korvane::testing_support
