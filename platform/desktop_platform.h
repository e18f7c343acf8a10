#pragma once

#include <memory>

#include "platform/glib_platform.h"

namespace korvane {

// The platform of a real process: the GLib main loop, libcurl, and either
// GTK windows (when a display can be opened) or the headless forms. The
// choice is made once, here.
std::unique_ptr<GLibPlatform> CreateDesktopPlatform(PageFiles pages = PageFiles::kProgramDirectory);

// The headless platform alone: message boxes go to standard error and
// windows only write their files.
std::unique_ptr<GLibPlatform> CreateHeadlessPlatform(
    PageFiles pages = PageFiles::kProgramDirectory);

}  // namespace korvane
