#include <cstdio>

#include "ports/log.h"

namespace korvane {
namespace {

void WriteToStandardError(std::string_view message) {
  std::fprintf(stderr, "korvane: %.*s\n", static_cast<int>(message.size()), message.data());
}

void Discard(std::string_view) {}

WarningSink gWarningSink = &WriteToStandardError;
DebugSink gDebugSink = &Discard;

}  // namespace

WarningSink SetWarningSink(WarningSink sink) {
  const WarningSink previous = gWarningSink;
  gWarningSink = sink != nullptr ? sink : &WriteToStandardError;
  return previous;
}

void LogWarning(std::string_view message) {
  gWarningSink(message);
}

DebugSink SetDebugSink(DebugSink sink) {
  const DebugSink previous = gDebugSink;
  gDebugSink = sink != nullptr ? sink : &Discard;
  return previous;
}

void LogDebug(std::string_view message) {
  gDebugSink(message);
}

}  // namespace korvane
