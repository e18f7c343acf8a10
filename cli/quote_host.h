#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/quote_output.h"
#include "cli/run_outcome.h"
#include "ports/platform.h"
#include "server/quote_server.h"

namespace korvane {

struct HostSettings {
  bool verbose = false;  // the server's status texts to standard error
  bool quiet = false;    // no warnings
  // The server's message boxes are out of sight (over the bus): say what
  // they would have said from the status texts that precede them.
  bool messagesFromStatus = false;
  int batchTotal = 0;                           // what the progress line counts to
  int timeoutSeconds = kDefaultTimeoutSeconds;  // the transfers'
};

// The terminal as a host: collects the rows of the run, keeps a progress
// line on a terminal, says on standard error what went wrong, one line each,
// and prints the rows at the end, or at an interruption (which may come
// from another thread: every step holds the host's lock).
class QuoteHost : public QuoteServerEvents {
 public:
  QuoteHost(const std::vector<std::string>& requested, std::int32_t site, HostSettings settings);

  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  // Told once, as soon as a request finds the site dead: the run should
  // ask it no more.
  void OnSiteDead(std::function<void()> onDead);

  // A message box of the server, shown as a warning line.
  void MessageBox(const std::string& prompt, MessageIcon icon);
  // A line "korvane: ..." on standard error, whatever --quiet says.
  void Say(const std::string& line);

  const bool& Done() const { return done_; }
  // Set once a request has found the site dead.
  const bool& SiteDead() const { return deadTold_; }

  // Prints the rows in `format` (the `fields` chosen, or all), then the
  // symbols left without a quote; returns the exit status. Prints once: a
  // later call, or an interruption after it, prints nothing.
  int Finish(OutputFormat format, const std::vector<std::string>& fields);
  // Prints what has arrived so far, as Finish does, after Ctrl-C.
  void Interrupted(OutputFormat format, const std::vector<std::string>& fields);

 private:
  void SayLocked(const std::string& line);
  void WarnLocked(const std::string& line);
  void ShowProgress(const std::string& batch);
  void ClearProgress();
  void PrintRows(OutputFormat format, const std::vector<std::string>& fields);

  std::mutex mutex_;
  HostSettings settings_;
  bool progress_;
  bool progressShown_ = false;
  int batchNumber_ = 0;
  bool done_ = false;
  bool printed_ = false;
  std::function<void()> onDead_;
  bool deadTold_ = false;
  RunOutcome outcome_;
  QuoteOutput output_;
};

// How many requests the symbols make on a site: what the progress counts to.
int CountBatches(const std::vector<std::string>& symbols, std::int32_t site);

}  // namespace korvane
