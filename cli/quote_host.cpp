#include "cli/quote_host.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/text_width.h"
#include "sites/site_table.h"
#include "sites/symbols.h"

namespace korvane {
namespace {

constexpr std::string_view kDownloading = "Downloading quotes: ";

// A line as the command says it on standard error.
std::string SaidLine(const std::string& line) {
  return "korvane: " + line + "\n";
}

}  // namespace

int CountBatches(const std::vector<std::string>& symbols, std::int32_t site) {
  int accepted = 0;
  for (const std::string& symbol : symbols) {
    if (!ToSiteSymbol(symbol, site).empty()) ++accepted;
  }
  const int batchSize = WebSiteOf(site).batchSize;
  return (accepted + batchSize - 1) / batchSize;
}

QuoteHost::QuoteHost(const std::vector<std::string>& requested, std::int32_t site,
                     HostSettings settings)
    : settings_(settings),
      progress_(isatty(STDERR_FILENO) && !settings.verbose),
      outcome_(requested, site, settings.timeoutSeconds) {}

void QuoteHost::OnSiteDead(std::function<void()> onDead) {
  const std::lock_guard lock(mutex_);
  onDead_ = std::move(onDead);
}

void QuoteHost::StatusChange(const std::string& txtStatus) {
  const std::lock_guard lock(mutex_);
  if (settings_.verbose && !IsTransferStateText(txtStatus)) std::cerr << txtStatus << std::endl;
  if (txtStatus.starts_with(kDownloading)) ShowProgress(txtStatus.substr(kDownloading.size()));
  if (const auto failure = outcome_.Status(txtStatus)) WarnLocked(*failure);
  if (outcome_.SiteDead() && !deadTold_) {
    deadTold_ = true;
    if (onDead_) onDead_();
  }
  if (settings_.messagesFromStatus) {
    if (const auto message = MessageForStatus(txtStatus)) WarnLocked("warning: " + *message);
  }
}

void QuoteHost::DownloadComplete(const Variant& vQuotes) {
  const std::lock_guard lock(mutex_);
  if (!outcome_.TableIsFresh()) {
    g_debug("a table from an earlier reply after a failed request is left out");
    return;
  }
  std::optional<QuoteTable> table = ReadQuoteTable(vQuotes);
  if (!table) return;
  std::vector<std::vector<Variant>> kept;
  kept.reserve(table->rows.size());
  for (std::vector<Variant>& row : table->rows) {
    if (outcome_.Row(table->names, row)) kept.push_back(std::move(row));
  }
  output_.AddRows(table->names, std::move(kept));
}

void QuoteHost::DownloadAllDone() {
  const std::lock_guard lock(mutex_);
  ClearProgress();
  done_ = true;
}

void QuoteHost::MessageBox(const std::string& prompt, MessageIcon) {
  const std::lock_guard lock(mutex_);
  WarnLocked("warning: " + OneLine(prompt));
}

void QuoteHost::Say(const std::string& line) {
  const std::lock_guard lock(mutex_);
  SayLocked(line);
}

void QuoteHost::SayLocked(const std::string& line) {
  ClearProgress();
  // One write a line: standard error is unbuffered, so each piece would be
  // a system call of its own.
  std::cerr << SaidLine(line) << std::flush;
}

void QuoteHost::WarnLocked(const std::string& line) {
  if (!settings_.quiet) SayLocked(line);
}

int QuoteHost::Finish(OutputFormat format, const std::vector<std::string>& fields) {
  const std::lock_guard lock(mutex_);
  if (printed_) return outcome_.ExitStatus();
  ClearProgress();
  PrintRows(format, fields);
  // Every missing symbol's line in one write: a long list can miss
  // thousands.
  std::string missing;
  if (!settings_.quiet) {
    for (const std::string& line : outcome_.Missing())
      missing += SaidLine(line);
  }
  std::cerr << missing << std::flush;
  return outcome_.ExitStatus();
}

void QuoteHost::Interrupted(OutputFormat format, const std::vector<std::string>& fields) {
  const std::lock_guard lock(mutex_);
  if (printed_) return;
  ClearProgress();
  PrintRows(format, fields);
  SayLocked("interrupted");
}

void QuoteHost::PrintRows(OutputFormat format, const std::vector<std::string>& fields) {
  printed_ = true;
  std::vector<std::string> unmatched;
  const std::vector<std::string> columns = output_.Columns(fields, unmatched);
  if (output_.RowCount() > 0) {
    for (const std::string& name : unmatched)
      WarnLocked("warning: no quote has a field named " + name);
  }
  // A table with no rows is nothing to show on a terminal; the machine
  // formats still give their header, so a reader always finds one.
  if (format != OutputFormat::kTable || output_.RowCount() > 0) {
    output_.Print(std::cout, format, columns);
    std::cout.flush();
  }
}

void QuoteHost::ShowProgress(const std::string& batch) {
  ++batchNumber_;
  if (!progress_) return;
  std::string line = "Fetching batch " + std::to_string(batchNumber_) + " of " +
                     std::to_string(std::max(settings_.batchTotal, batchNumber_)) + ": " + batch;
  // Kept to one line of the terminal, short of its last column, where some
  // terminals wrap before the next line clears it.
  const std::size_t columns = std::max<std::size_t>(StderrColumns(), 10);
  if (TerminalWidth(line) > columns - 2) line = CutToWidth(line, columns - 5) + "...";
  std::cerr << kClearLine << line << std::flush;
  progressShown_ = true;
}

void QuoteHost::ClearProgress() {
  if (progressShown_) std::cerr << kClearLine << std::flush;
  progressShown_ = false;
}

}  // namespace korvane
