#include "e2e/e2e_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::e2e {

using testing_support::ChildEnvironment;
using testing_support::ToolResult;

DemoSiteProcess::DemoSiteProcess(std::string logPath, std::int64_t clockSeconds,
                                 const std::string& layout, const std::string& program)
    : logPath_(std::move(logPath)) {
  GError* error = nullptr;
  const std::string clock = std::to_string(clockSeconds);
  GObjectPtr<GSubprocessLauncher> launcher(g_subprocess_launcher_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                    (logPath_.empty() ? G_SUBPROCESS_FLAGS_STDERR_SILENCE : 0))));
  if (!logPath_.empty())
    g_subprocess_launcher_set_stderr_file_path(launcher.get(), logPath_.c_str());
  process_.reset(g_subprocess_launcher_spawn(launcher.get(), &error, program.c_str(), "--port", "0",
                                             "--print-port", "--clock", clock.c_str(),
                                             "--stockwatch-layout", layout.c_str(), nullptr));
  if (!process_) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return;
  }
  GObjectPtr<GDataInputStream> output(
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(output.get()), FALSE);
  gchar* line = g_data_input_stream_read_line_utf8(output.get(), nullptr, nullptr, nullptr);
  port_ = line ? line : "";
  g_free(line);
}

DemoSiteProcess::~DemoSiteProcess() {
  if (!process_) return;
  g_subprocess_send_signal(process_.get(), SIGTERM);
  g_subprocess_wait(process_.get(), nullptr, nullptr);
}

std::string DemoSiteProcess::Log() const {
  gchar* text = nullptr;
  if (logPath_.empty() || !g_file_get_contents(logPath_.c_str(), &text, nullptr, nullptr))
    return {};
  std::string log = text;
  g_free(text);
  return log;
}

AlteredDemoSite::AlteredDemoSite()
    : site_(demo::OptionsAt([] { return kMarketClock; }, demo::LayoutChoice::kBasic)),
      server_([this](const HttpRequest& request) { return Answer(request); }) {}

AlteredDemoSite::~AlteredDemoSite() {
  {
    const std::lock_guard lock(mutex_);
    releasing_ = true;
  }
  released_.notify_all();
}

void AlteredDemoSite::Replace(std::string from, std::string to) {
  const std::lock_guard lock(mutex_);
  replacements_.emplace_back(std::move(from), std::move(to));
}

void AlteredDemoSite::Hold(std::string requestText) {
  const std::lock_guard lock(mutex_);
  held_.push_back(std::move(requestText));
}

bool AlteredDemoSite::WaitUntilHolding(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  return holding_.wait_for(lock, deadline, [this] { return holdingCount_ > 0; });
}

int AlteredDemoSite::HeldCount() {
  const std::lock_guard lock(mutex_);
  return holdingCount_;
}

HttpResponse AlteredDemoSite::Answer(const HttpRequest& request) {
  std::unique_lock lock(mutex_);
  for (const std::string& text : held_) {
    if (request.target.find(text) != std::string::npos) {
      ++holdingCount_;
      holding_.notify_all();
      released_.wait(lock, [this] { return releasing_; });
      HttpResponse hangUp;
      hangUp.closeWithoutReply = true;
      return hangUp;
    }
  }
  HttpResponse response = site_.Handle(request);
  for (const auto& [from, to] : replacements_) {
    for (std::size_t at; (at = response.body.find(from)) != std::string::npos;)
      response.body.replace(at, from.size(), to);
  }
  return response;
}

ToolResult RunProgram(const std::vector<std::string>& argv,
                      const std::map<std::string, std::string>& environment) {
  ChildEnvironment child;
  for (const auto& [name, value] : environment)
    child.Set(name, value);
  return testing_support::RunTool(argv, child);
}

std::vector<std::map<std::string, std::string>> ReadCsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (char c : line) {
      if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        fields.push_back(std::move(field));
        field.clear();
      } else {
        field += c;
      }
    }
    fields.push_back(field);
    lines.push_back(fields);
  }
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t f = 0; f < lines[0].size() && f < lines[i].size(); ++f) {
      if (!lines[0][f].empty()) row[lines[0][f]] = lines[i][f];
    }
    rows.push_back(row);
  }
  return rows;
}

namespace {

std::optional<demo::Quote> DemoQuote(std::string_view hostSymbol) {
  for (const demo::Security& security : demo::Universe()) {
    if (security.hostSymbol == hostSymbol) return demo::QuoteAt(security, kMarketClock);
  }
  ADD_FAILURE() << "not a demo security: " << hostSymbol;
  return std::nullopt;
}

}  // namespace

double DemoLast(std::string_view hostSymbol) {
  const std::optional<demo::Quote> quote = DemoQuote(hostSymbol);
  return quote ? quote->last : 0;
}

std::int64_t DemoVolume(std::string_view hostSymbol) {
  const std::optional<demo::Quote> quote = DemoQuote(hostSymbol);
  return quote ? quote->volume : 0;
}

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& environment,
                                 unsigned short columns) {
  ChildEnvironment child;
  for (const auto& [name, value] : environment)
    child.Set(name, value);
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  winsize size{};
  size.ws_row = 40;
  size.ws_col = columns;
  pid_ = ::forkpty(&terminal_, nullptr, nullptr, &size);
  if (pid_ == 0) {
    ::execve(args[0], args.data(), child.Strings());
    ::_exit(127);
  }
  if (pid_ < 0) ADD_FAILURE() << "forkpty failed";
}

TerminalProcess::~TerminalProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
}

bool TerminalProcess::ReadSome(std::chrono::milliseconds deadline) {
  pollfd ready{terminal_, POLLIN, 0};
  if (::poll(&ready, 1, static_cast<int>(deadline.count())) <= 0) return false;
  char chunk[4096];
  const ssize_t count = ::read(terminal_, chunk, sizeof chunk);
  if (count <= 0) return false;  // EIO: every holder of the terminal has gone
  screen_.append(chunk, static_cast<std::size_t>(count));
  return true;
}

bool TerminalProcess::WaitFor(const std::string& text, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (screen_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) return false;
  }
  return true;
}

void TerminalProcess::Type(const std::string& keys) {
  if (::write(terminal_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    ADD_FAILURE() << "cannot type on the terminal";
}

void TerminalProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

int TerminalProcess::Finish(std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadSome(left)) break;
  }
  int status = 0;
  for (;;) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    ::usleep(10000);
  }
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace korvane::e2e
