#include "platform/glib_timer.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <utility>

#include "util/error.h"

namespace korvane {

struct GLibTimer::State {
  std::function<void()> onTick;
  GSource* source = nullptr;
  bool ticking = false;
};

namespace {

using SharedState = std::shared_ptr<GLibTimer::State>;

void StopSource(GLibTimer::State& state) {
  if (state.source == nullptr) return;
  g_source_destroy(state.source);
  g_source_unref(state.source);
  state.source = nullptr;
}

void RunHandler(GLibTimer::State& state) {
  state.ticking = true;
  try {
    state.onTick();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "korvane: a timer tick failed: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "korvane: a timer tick failed\n");
  }
  state.ticking = false;
}

gboolean OnTimeout(gpointer data) {
  // Our own reference: the handler may destroy the timer, and with it the
  // timer's reference to the state that `ticking` lives in.
  const SharedState state = *static_cast<SharedState*>(data);
  if (!state->ticking) RunHandler(*state);
  return G_SOURCE_CONTINUE;
}

void DeleteSharedState(gpointer data) {
  delete static_cast<SharedState*>(data);
}

}  // namespace

GLibTimer::GLibTimer(std::function<void()> onTick) : state_(std::make_shared<State>()) {
  state_->onTick = std::move(onTick);
}

GLibTimer::~GLibTimer() {
  StopSource(*state_);
}

void GLibTimer::SetInterval(int milliseconds) {
  if (milliseconds < 0) Raise(ErrorKind::kInvalidArgument, "Invalid timer interval");
  StopSource(*state_);
  if (milliseconds == 0) return;
  GSource* source = g_timeout_source_new(static_cast<guint>(milliseconds));
  g_source_set_callback(source, OnTimeout, new SharedState(state_), DeleteSharedState);
  g_source_attach(source, nullptr);
  state_->source = source;
}

}  // namespace korvane
