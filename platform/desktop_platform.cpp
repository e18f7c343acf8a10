#include "platform/desktop_platform.h"

#include <glib.h>

#include <cstdio>

#include "platform/glib_platform.h"
#include "platform/gtk_module_loader.h"
#include "platform/gtk_platform.h"

namespace korvane {
namespace {

bool IsSet(const char* variable) {
  const char* value = g_getenv(variable);
  return value != nullptr && *value != '\0';
}

bool DisplayNamed() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
}

void SayWhyHeadless(const std::string& whyNot) {
  const std::string line = "Korvane: running without windows: " + whyNot + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::unique_ptr<GLibPlatform> CreateHeadlessPlatform(PageFiles pages,
                                                     std::chrono::seconds requestTimeout) {
  return std::make_unique<GLibPlatform>(pages, requestTimeout);
}

// Without a display named, GTK is not even loaded: a headless process maps
// none of its libraries. A display that is named but cannot be used is worth
// a word, since the user will see no window.
std::unique_ptr<GLibPlatform> CreateDesktopPlatform(PageFiles pages,
                                                    std::chrono::seconds requestTimeout) {
  if (!DisplayNamed()) return CreateHeadlessPlatform(pages, requestTimeout);
  std::string whyNot;
  const KorvaneGtkModule* module = LoadGtkModule(whyNot);
  if (module == nullptr) {
    SayWhyHeadless(whyNot);
    return CreateHeadlessPlatform(pages, requestTimeout);
  }
  return std::make_unique<GtkPlatform>(*module, pages, requestTimeout);
}

}  // namespace korvane
