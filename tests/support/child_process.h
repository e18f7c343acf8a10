#pragma once

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bus/glib_ptr.h"

namespace korvane::testing_support {

// The environment of a child: this process's own, with changes.
class ChildEnvironment {
 public:
  ChildEnvironment();
  ~ChildEnvironment();
  ChildEnvironment(const ChildEnvironment& other);
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;

  ChildEnvironment& Set(const std::string& name, const std::string& value);
  ChildEnvironment& Unset(const std::string& name);
  gchar** Strings() const { return variables_; }

 private:
  gchar** variables_;
};

// A program the test runs and talks to line by line: commands to its standard
// input, answers from its standard output, its standard error kept in a file
// to be read when the test wants it. Every wait has a deadline, so that a
// child that hangs fails the test instead of stopping it.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const ChildEnvironment& environment,
               const std::string& stderrPath);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Send(const std::string& line);
  // The next line of output, or nothing when none came before the deadline
  // or the output ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds deadline);
  // Reads lines until one equals `line`; the lines passed over are kept in
  // Seen(). False when the deadline passes or the output ends first.
  bool WaitForLine(const std::string& line, std::chrono::milliseconds deadline);
  const std::vector<std::string>& Seen() const { return seen_; }

  // Closes the input and waits for the end; the exit status, or nothing when
  // the child had to be killed.
  std::optional<int> Finish(std::chrono::milliseconds deadline);
  bool Running();
  // Ends it at once with SIGKILL, as a crash or kill -9 would.
  void Kill();

 private:
  GObjectPtr<GSubprocess> process_;
  int output_ = -1;
  std::string buffer_;
  std::vector<std::string> seen_;
  bool finished_ = false;
};

struct ToolResult {
  int status = -1;     // the exit status, -1 when the tool could not run
  std::string output;  // its standard output
  std::string errors;  // its standard error, or why it could not run
};

// Runs a short-lived tool to its end and returns what it printed.
ToolResult RunTool(const std::vector<std::string>& argv, const ChildEnvironment& environment);

// Whether a process of any parent runs: not gone, and not a zombie waiting
// to be reaped.
bool ProcessRunning(pid_t pid);

// The running processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent);

}  // namespace korvane::testing_support
