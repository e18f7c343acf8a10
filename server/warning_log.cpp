#include <cstdio>

#include "ports/log.h"

namespace korvane {
namespace {

void WriteToStandardError(std::string_view message) {
  std::fprintf(stderr, "korvane: %.*s\n", static_cast<int>(message.size()), message.data());
}

WarningSink warningSink = &WriteToStandardError;

}  // namespace

WarningSink SetWarningSink(WarningSink sink) {
  const WarningSink previous = warningSink;
  warningSink = sink != nullptr ? sink : &WriteToStandardError;
  return previous;
}

void LogWarning(std::string_view message) {
  warningSink(message);
}

}  // namespace korvane
