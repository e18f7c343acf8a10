#pragma once

#include <chrono>
#include <memory>

#include "platform/glib_platform.h"

namespace korvane {

// The platform of a real process: the GLib main loop, libcurl, and either
// GTK windows (when a display can be opened) or the headless forms. The
// choice is made once, here. Each request may take `requestTimeout`.
std::unique_ptr<GLibPlatform> CreateDesktopPlatform(
    PageFiles pages = PageFiles::kProgramDirectory,
    std::chrono::seconds requestTimeout = std::chrono::seconds(kDefaultTimeoutSeconds));

// The headless platform alone: message boxes go to standard error and
// windows only write their files.
std::unique_ptr<GLibPlatform> CreateHeadlessPlatform(
    PageFiles pages = PageFiles::kProgramDirectory,
    std::chrono::seconds requestTimeout = std::chrono::seconds(kDefaultTimeoutSeconds));

}  // namespace korvane
