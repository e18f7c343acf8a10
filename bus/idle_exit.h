#pragma once

#include <glib.h>

#include <cstddef>
#include <functional>

namespace korvane {

// Tells when the process has held no server object for a while: a server
// started by the bus goes away by itself once nobody uses it.
class IdleExit {
 public:
  // The wait starts at once, as the process starts with no object.
  IdleExit(unsigned seconds, std::function<void()> onIdle);
  ~IdleExit();

  IdleExit(const IdleExit&) = delete;
  IdleExit& operator=(const IdleExit&) = delete;

  // Holding an object stops the wait; holding none any more starts it anew.
  void ObjectCountChanged(std::size_t count);

 private:
  static gboolean OnTimeout(gpointer self);
  void Stop();

  unsigned seconds_;
  std::function<void()> onIdle_;
  guint source_ = 0;
};

// The seconds to wait: KORVANE_IDLE_EXIT_SECONDS when it holds a whole
// number, else 30.
unsigned IdleExitSeconds();

}  // namespace korvane
