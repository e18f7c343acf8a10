#pragma once

#include <cstddef>

// What passes between korvane-platform and libkorvane-gtk.so, the module that
// holds every call into GTK and WebKitGTK. The platform loads the module only
// when a display is there, so that a headless process never maps those
// libraries. Plain C on purpose: no C++ type and no exception crosses, and
// every entry catches whatever its inside throws.

extern "C" {

// A page window inside the module; the platform only holds the pointer.
struct KorvaneGtkWindow;

// Raised whenever an entry's meaning changes, so that a stale module is
// refused instead of misused.
inline constexpr int kKorvaneGtkAbi = 1;

struct KorvaneGtkModule {
  int abi;

  // Opens the display. Returns nonzero when windows can be shown; otherwise
  // writes why not into `reason` (always terminated) and returns 0.
  int (*Open)(char* reason, std::size_t reasonSize);

  // A hidden window holding a browser view that fills it; null on failure.
  KorvaneGtkWindow* (*CreatePageWindow)();
  void (*DestroyPageWindow)(KorvaneGtkWindow* window);
  void (*ShowPageWindow)(KorvaneGtkWindow* window);
  void (*HidePageWindow)(KorvaneGtkWindow* window);
  // A URL as it stands, or a local file path; returns at once.
  void (*NavigatePageWindow)(KorvaneGtkWindow* window, const char* urlOrPath);
  // How many page windows are on screen now.
  int (*VisiblePageWindows)();

  // A modal box with an OK button; returns when it is closed, dispatching
  // pending events meanwhile. `warning` chooses the warning icon over the
  // information icon.
  void (*MessageBox)(const char* prompt, int warning);
};

// The module's one exported symbol: its table of entries.
const KorvaneGtkModule* korvane_gtk_module();

}  // extern "C"

inline constexpr char kKorvaneGtkModuleSymbol[] = "korvane_gtk_module";
