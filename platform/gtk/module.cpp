// The entries of libkorvane-gtk.so. Each one is a boundary between C and
// C++: whatever the inside throws stops here, and the caller gets the
// entry's quiet result.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/gtk/message_box.h"
#include "platform/gtk/page_window.h"
#include "platform/gtk/window_icon.h"
#include "platform/gtk_module_abi.h"

struct KorvaneGtkWindow {
  korvane::gtk::GtkPageWindow window;
};

namespace korvane::gtk {
namespace {

void ReportFailure(const char* what) {
  std::fprintf(stderr, "Korvane: window failure: %s\n", what);
}

template <typename Result, typename Step>
Result Guarded(Result quietResult, Step step) noexcept {
  try {
    return step();
  } catch (const std::exception& failure) {
    ReportFailure(failure.what());
  } catch (...) {
    ReportFailure("unknown exception");
  }
  return quietResult;
}

template <typename Step>
void Guarded(Step step) noexcept {
  Guarded(0, [&] {
    step();
    return 0;
  });
}

std::vector<KorvaneGtkWindow*>& LiveWindows() {
  static std::vector<KorvaneGtkWindow*> windows;
  return windows;
}

void WriteReason(char* reason, std::size_t size, const std::string& text) {
  if (size == 0) return;
  std::snprintf(reason, size, "%s", text.c_str());
}

// Names what GTK tried, for the line that says why the process runs headless.
std::string DisplayNames() {
  std::string names;
  for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = g_getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (!names.empty()) names += ", ";
    names += std::string(variable) + "=" + value;
  }
  return names;
}

int Open(char* reason, std::size_t reasonSize) {
  static int opened = -1;  // GTK is set up once per process
  WriteReason(reason, reasonSize, "");
  if (opened >= 0) return opened;
  opened = Guarded(0, [&] {
    // GTK would switch the process to the user's locale; the server behaves
    // the same with a display as without one.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) {
      WriteReason(reason, reasonSize, "cannot open the display (" + DisplayNames() + ")");
      return 0;
    }
    GList* icons = DrawWindowIcons();
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
    return 1;
  });
  if (opened == 0 && reasonSize > 0 && reason[0] == '\0')
    WriteReason(reason, reasonSize, "the window module failed");
  return opened;
}

KorvaneGtkWindow* CreatePageWindow() {
  return Guarded(static_cast<KorvaneGtkWindow*>(nullptr), [] {
    LiveWindows().reserve(LiveWindows().size() + 1);
    auto* created = new KorvaneGtkWindow();
    LiveWindows().push_back(created);
    return created;
  });
}

void DestroyPageWindow(KorvaneGtkWindow* window) {
  Guarded([&] {
    std::erase(LiveWindows(), window);
    delete window;
  });
}

void ShowPageWindow(KorvaneGtkWindow* window) {
  Guarded([&] { window->window.Show(); });
}

void HidePageWindow(KorvaneGtkWindow* window) {
  Guarded([&] { window->window.Hide(); });
}

void NavigatePageWindow(KorvaneGtkWindow* window, const char* urlOrPath) {
  Guarded([&] { window->window.Navigate(urlOrPath); });
}

int VisiblePageWindows() {
  return Guarded(0, [] {
    return static_cast<int>(std::count_if(LiveWindows().begin(), LiveWindows().end(),
                                          [](KorvaneGtkWindow* w) { return w->window.Visible(); }));
  });
}

void MessageBox(const char* prompt, int warning) {
  Guarded([&] { RunMessageBox(prompt, warning != 0); });
}

constexpr KorvaneGtkModule kModule = {
    .abi = kKorvaneGtkAbi,
    .Open = Open,
    .CreatePageWindow = CreatePageWindow,
    .DestroyPageWindow = DestroyPageWindow,
    .ShowPageWindow = ShowPageWindow,
    .HidePageWindow = HidePageWindow,
    .NavigatePageWindow = NavigatePageWindow,
    .VisiblePageWindows = VisiblePageWindows,
    .MessageBox = MessageBox,
};

}  // namespace
}  // namespace korvane::gtk

extern "C" __attribute__((visibility("default"))) const KorvaneGtkModule* korvane_gtk_module() {
  return &korvane::gtk::kModule;
}
