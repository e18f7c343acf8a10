#include "cli/interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "cli/options.h"

namespace korvane {

void WatchForInterrupt(std::function<void()> onInterrupt) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([signals, onInterrupt = std::move(onInterrupt)] {
    int received = 0;
    while (sigwait(&signals, &received) != 0) {
    }
    onInterrupt();
    // The main thread may be anywhere; nothing of it needs to run again.
    _exit(kExitInterrupted);
  }).detach();
}

}  // namespace korvane
