#include "platform/desktop_platform.h"

#include "platform/glib_platform.h"

namespace korvane {

std::unique_ptr<Platform> CreateHeadlessPlatform() {
  return std::make_unique<GLibPlatform>();
}

std::unique_ptr<Platform> CreateDesktopPlatform() {
  // The one place where a platform with windows will be chosen, once there is
  // one: when a display can be opened. Until then every process is headless.
  return CreateHeadlessPlatform();
}

}  // namespace korvane
