#include "gtk/virtual_display.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace korvane::testing_support {
namespace {

constexpr int kStartDeadlineMs = 20000;
// Xvfb writes the number of the display it took to this descriptor once it
// accepts connections, which spares the test both a guess and a wait.
constexpr int kDisplayFd = 3;

std::string ReadDisplayNumber(int fd) {
  std::string number;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, kStartDeadlineMs) <= 0) return {};
    char c = 0;
    if (::read(fd, &c, 1) != 1) return {};
    if (c == '\n') return number;
    number += c;
  }
}

}  // namespace

VirtualDisplay::VirtualDisplay() {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_take_fd(launcher.get(), pipeFds[1], kDisplayFd);
  // Without -noreset the server resets whenever its last client leaves, and
  // drops a connection that arrives meanwhile: a program starting while the
  // tests' own window tools come and go would find no display.
  const gchar* const argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                               "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
  server_.reset(g_subprocess_launcher_spawnv(launcher.get(), argv, nullptr));
  launcher.reset();  // closes the launcher's copy of the write end
  if (server_) {
    const std::string number = ReadDisplayNumber(pipeFds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ::close(pipeFds[0]);
}

VirtualDisplay::~VirtualDisplay() {
  if (!server_) return;
  g_subprocess_send_signal(server_.get(), SIGTERM);
  g_subprocess_wait(server_.get(), nullptr, nullptr);
}

}  // namespace korvane::testing_support
