#include "support/main_loop.h"

#include <glib.h>

namespace korvane::testing_support {

bool RunMainLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // Wakes the blocking iteration now and then, so that `done` and the limit
  // are looked at even when nothing else happens.
  const guint wake = g_timeout_add(
      5, [](gpointer) { return gboolean{G_SOURCE_CONTINUE}; }, nullptr);
  const gint64 deadline =
      g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  bool held = done();
  while (!held && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = done();
  }
  g_source_remove(wake);
  return held;
}

void RunMainLoopFor(std::chrono::milliseconds duration) {
  RunMainLoopUntil([] { return false; }, duration);
}

void Drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

void PostToMainLoop(std::function<void()> call) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(call)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace korvane::testing_support
