#include "bus/idle_exit.h"

#include <charconv>
#include <cstring>
#include <exception>

namespace korvane {
namespace {

constexpr unsigned kDefaultIdleExitSeconds = 30;

}  // namespace

IdleExit::IdleExit(unsigned seconds, std::function<void()> onIdle)
    : seconds_(seconds), onIdle_(std::move(onIdle)) {
  ObjectCountChanged(0);
}

IdleExit::~IdleExit() {
  Stop();
}

void IdleExit::ObjectCountChanged(std::size_t count) {
  if (count != 0) {
    Stop();
  } else if (source_ == 0) {
    source_ = g_timeout_add_seconds(seconds_, OnTimeout, this);
  }
}

void IdleExit::Stop() {
  if (source_ == 0) return;
  g_source_remove(source_);
  source_ = 0;
}

gboolean IdleExit::OnTimeout(gpointer self) {
  auto* idleExit = static_cast<IdleExit*>(self);
  idleExit->source_ = 0;
  try {
    idleExit->onIdle_();
  } catch (const std::exception& error) {
    g_critical("Leaving after a long idle time failed: %s", error.what());
  }
  return G_SOURCE_REMOVE;
}

unsigned IdleExitSeconds() {
  const char* text = g_getenv("KORVANE_IDLE_EXIT_SECONDS");
  if (text == nullptr) return kDefaultIdleExitSeconds;
  const char* end = text + std::strlen(text);
  unsigned seconds = 0;
  const auto [stop, failure] = std::from_chars(text, end, seconds);
  if (failure != std::errc() || stop != end || text == end) {
    g_warning("KORVANE_IDLE_EXIT_SECONDS=\"%s\" is not a number of seconds; waiting %u", text,
              kDefaultIdleExitSeconds);
    return kDefaultIdleExitSeconds;
  }
  return seconds;
}

}  // namespace korvane
