#pragma once

#include <functional>
#include <memory>

#include "ports/platform.h"

namespace korvane {

// A Timer on a GLib timeout of the default main context: ticks arrive while
// that context is iterated (by its main loop or by a yield).
//
// GLib never re-enters the source it is dispatching, but a handler that
// restarts the timer and then yields would get a tick from the new source in
// the middle of its own; so the timer also refuses any tick while one of its
// handlers runs. The timer may be restarted, stopped or destroyed from inside
// its own handler.
class GLibTimer final : public Timer {
 public:
  explicit GLibTimer(std::function<void()> onTick);
  ~GLibTimer() override;

  GLibTimer(const GLibTimer&) = delete;
  GLibTimer& operator=(const GLibTimer&) = delete;

  void SetInterval(int milliseconds) override;

  // What a tick's source and the timer share; public only for the GLib
  // callback in the implementation file.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace korvane
