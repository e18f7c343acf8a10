#include "support/child_process.h"

#include <gio/gunixinputstream.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace korvane::testing_support {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<const gchar*> ArgumentVector(const std::vector<std::string>& argv) {
  std::vector<const gchar*> strings;
  for (const std::string& argument : argv)
    strings.push_back(argument.c_str());
  strings.push_back(nullptr);
  return strings;
}

std::string Text(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

int RemainingMilliseconds(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildEnvironment::ChildEnvironment() : variables_(g_get_environ()) {}

ChildEnvironment::~ChildEnvironment() {
  g_strfreev(variables_);
}

ChildEnvironment::ChildEnvironment(const ChildEnvironment& other)
    : variables_(g_strdupv(other.variables_)) {}

ChildEnvironment& ChildEnvironment::Set(const std::string& name, const std::string& value) {
  variables_ = g_environ_setenv(variables_, name.c_str(), value.c_str(), TRUE);
  return *this;
}

ChildEnvironment& ChildEnvironment::Unset(const std::string& name) {
  variables_ = g_environ_unsetenv(variables_, name.c_str());
  return *this;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const ChildEnvironment& environment, const std::string& stderrPath) {
  const GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDOUT_PIPE)));
  g_subprocess_launcher_set_environ(launcher.get(), environment.Strings());
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), stderrPath.c_str());
  GError* error = nullptr;
  process_.reset(g_subprocess_launcher_spawnv(launcher.get(), ArgumentVector(argv).data(), &error));
  if (!process_) {
    const GErrorPtr owned(error);
    throw std::runtime_error("cannot start " + argv.front() + ": " + owned->message);
  }
  output_ =
      g_unix_input_stream_get_fd(G_UNIX_INPUT_STREAM(g_subprocess_get_stdout_pipe(process_.get())));
}

ChildProcess::~ChildProcess() {
  if (!finished_) Finish(std::chrono::seconds(10));
}

void ChildProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  g_output_stream_write_all(g_subprocess_get_stdin_pipe(process_.get()), text.data(), text.size(),
                            nullptr, nullptr, nullptr);
  g_output_stream_flush(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds deadline) {
  const Clock::time_point end = Clock::now() + deadline;
  for (;;) {
    const std::size_t lineEnd = buffer_.find('\n');
    if (lineEnd != std::string::npos) {
      std::string line = buffer_.substr(0, lineEnd);
      buffer_.erase(0, lineEnd + 1);
      return line;
    }
    pollfd ready{output_, POLLIN, 0};
    if (::poll(&ready, 1, RemainingMilliseconds(end)) <= 0) return std::nullopt;
    char chunk[4096];
    const ssize_t count = ::read(output_, chunk, sizeof chunk);
    if (count <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(count));
  }
}

bool ChildProcess::WaitForLine(const std::string& line, std::chrono::milliseconds deadline) {
  const Clock::time_point end = Clock::now() + deadline;
  while (const std::optional<std::string> next =
             ReadLine(std::chrono::milliseconds(RemainingMilliseconds(end)))) {
    seen_.push_back(*next);
    if (*next == line) return true;
  }
  return false;
}

void ChildProcess::Kill() {
  g_subprocess_force_exit(process_.get());
}

bool ChildProcess::Running() {
  return !finished_ && g_subprocess_get_identifier(process_.get()) != nullptr;
}

std::optional<int> ChildProcess::Finish(std::chrono::milliseconds deadline) {
  finished_ = true;
  g_output_stream_close(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr);
  // The end of the output is the end of the child, or near it.
  while (ReadLine(deadline)) {
  }
  const GObjectPtr<GCancellable> cancel(g_cancellable_new());
  const guint timeout = g_timeout_add(
      static_cast<guint>(deadline.count()),
      [](gpointer c) {
        g_cancellable_cancel(G_CANCELLABLE(c));
        return G_SOURCE_REMOVE;
      },
      cancel.get());
  bool done = false;
  g_subprocess_wait_async(
      process_.get(), cancel.get(),
      [](GObject*, GAsyncResult*, gpointer d) { *static_cast<bool*>(d) = true; }, &done);
  while (!done)
    g_main_context_iteration(nullptr, TRUE);
  if (!g_cancellable_is_cancelled(cancel.get())) g_source_remove(timeout);
  if (!g_subprocess_get_if_exited(process_.get())) {
    g_subprocess_force_exit(process_.get());
    g_subprocess_wait(process_.get(), nullptr, nullptr);
    return std::nullopt;
  }
  return g_subprocess_get_exit_status(process_.get());
}

ToolResult RunTool(const std::vector<std::string>& argv, const ChildEnvironment& environment) {
  const GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDERR_PIPE)));
  g_subprocess_launcher_set_environ(launcher.get(), environment.Strings());
  GError* error = nullptr;
  const GObjectPtr<GSubprocess> process(
      g_subprocess_launcher_spawnv(launcher.get(), ArgumentVector(argv).data(), &error));
  ToolResult result;
  if (!process) {
    result.errors = GErrorPtr(error)->message;
    return result;
  }
  GBytes* output = nullptr;
  GBytes* errors = nullptr;
  if (g_subprocess_communicate(process.get(), nullptr, nullptr, &output, &errors, nullptr)) {
    result.output = Text(output);
    result.errors = Text(errors);
    result.status = g_subprocess_get_if_exited(process.get())
                        ? g_subprocess_get_exit_status(process.get())
                        : -1;
  }
  if (output != nullptr) g_bytes_unref(output);
  if (errors != nullptr) g_bytes_unref(errors);
  return result;
}

namespace {

// What /proc says of a process: its state letter and its parent; the
// command before them may hold spaces and brackets.
bool ReadProcessStat(const std::string& path, char& state, pid_t& parent) {
  std::ifstream stat(path);
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

bool ProcessRunning(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return ReadProcessStat("/proc/" + std::to_string(pid) + "/stat", state, parent) && state != 'Z';
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    char state = 0;
    pid_t itsParent = 0;
    if (ReadProcessStat(entry.path() / "stat", state, itsParent) && itsParent == parent &&
        state != 'Z') {
      children.push_back(std::stoi(name));
    }
  }
  return children;
}

}  // namespace korvane::testing_support
