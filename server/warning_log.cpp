#include <cstdio>

#include "ports/log.h"

namespace korvane {
namespace {

void WriteToStandardError(std::string_view message) {
  std::fprintf(stderr, "korvane: %.*s\n", static_cast<int>(message.size()), message.data());
}

void Discard(std::string_view) {}

WarningSink warningSink = &WriteToStandardError;
DebugSink debugSink = &Discard;

}  // namespace

WarningSink SetWarningSink(WarningSink sink) {
  const WarningSink previous = warningSink;
  warningSink = sink != nullptr ? sink : &WriteToStandardError;
  return previous;
}

void LogWarning(std::string_view message) {
  warningSink(message);
}

DebugSink SetDebugSink(DebugSink sink) {
  const DebugSink previous = debugSink;
  debugSink = sink != nullptr ? sink : &Discard;
  return previous;
}

void LogDebug(std::string_view message) {
  debugSink(message);
}

}  // namespace korvane
