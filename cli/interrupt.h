#pragma once

#include <functional>

namespace korvane {

// Takes SIGINT and SIGTERM away from every thread of the process and waits
// for them on a thread of its own, which then calls `onInterrupt` and ends
// the process with the status it returns. Handling them there, rather than in the main
// loop, works whatever the main thread is blocked in (a request that takes
// its time, a bus call). Call before any other thread starts, so that they
// all inherit the blocked signals.
void WatchForInterrupt(std::function<int()> onInterrupt);

}  // namespace korvane
