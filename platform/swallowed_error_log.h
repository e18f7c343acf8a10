#pragma once

namespace korvane {

// Makes every error that a skip-on-error step swallows a debug message
// under the `korvane` log domain, so that `G_MESSAGES_DEBUG=korvane` shows
// why a cell stayed empty. The host still hears nothing of it.
void InstallSwallowedErrorLog();

}  // namespace korvane
