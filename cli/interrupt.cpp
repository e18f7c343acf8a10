#include "cli/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

namespace korvane {
namespace {

sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// A program started from here (a browser process of the window module)
// must not inherit signals it cannot receive.
void UnblockInChild() {
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

}  // namespace

void WatchForInterrupt(std::function<int()> onInterrupt) {
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  pthread_atfork(nullptr, nullptr, UnblockInChild);
  std::thread([signals, onInterrupt = std::move(onInterrupt)] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    const int status = onInterrupt();
    // The main thread may be anywhere; nothing of it needs to run again.
    _exit(status);
  }).detach();
}

}  // namespace korvane
