#include "platform/glib_log.h"

#include <glib.h>

#include "ports/log.h"

namespace korvane {
namespace {

void WarnThroughGLib(std::string_view message) {
  g_warning("%.*s", static_cast<int>(message.size()), message.data());
}

}  // namespace

void InstallGLibWarningSink() {
  SetWarningSink(&WarnThroughGLib);
}

}  // namespace korvane
