#include "platform/glib_log.h"

#include <glib.h>

#include "ports/log.h"

namespace korvane {
namespace {

void WarnThroughGLib(std::string_view message) {
  g_warning("%.*s", static_cast<int>(message.size()), message.data());
}

void DebugThroughGLib(std::string_view message) {
  g_debug("%.*s", static_cast<int>(message.size()), message.data());
}

}  // namespace

void InstallGLibWarningSink() {
  SetWarningSink(&WarnThroughGLib);
  SetDebugSink(&DebugThroughGLib);
}

}  // namespace korvane
