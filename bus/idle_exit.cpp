#include "bus/idle_exit.h"

#include <exception>

#include "bus/program_options.h"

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
  return UnsignedSetting("KORVANE_IDLE_EXIT_SECONDS", kDefaultIdleExitSeconds);
}

}  // namespace korvane
