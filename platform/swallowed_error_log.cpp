#include "platform/swallowed_error_log.h"

#include <glib.h>

#include <string>

#include "util/error.h"

namespace korvane {
namespace {

// Runs inside a catch block of the library: it must not throw, and GLib's
// logging does not.
void LogSwallowedError(const Error& error) {
  const std::string kind(KindName(error.Kind()));
  g_log("korvane", G_LOG_LEVEL_DEBUG, "skipped a step: %s: %s", kind.c_str(), error.what());
}

}  // namespace

void InstallSwallowedErrorLog() {
  SetSwallowedErrorHook(LogSwallowedError);
}

}  // namespace korvane
