#pragma once

#include <chrono>
#include <functional>

namespace korvane::testing_support {

// Iterates the default main context, as a program's main loop does, until
// `done` holds or `limit` has passed; tells whether `done` held. `done` is
// asked again at least every few milliseconds, so it may watch things that
// raise no event of their own (another process, a file).
bool RunMainLoopUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// Iterates the default main context for `duration`.
void RunMainLoopFor(std::chrono::milliseconds duration);

// Dispatches what is waiting on the default main context, and returns.
void Drain();

// Runs `call` once from the main loop, at its next dispatch: where a call
// from the host lands while a download run yields.
void PostToMainLoop(std::function<void()> call);

}  // namespace korvane::testing_support
