#include "tests/bus/scripted_server/scripted_window.h"

#include <string_view>

#include "server/shared_state.h"

namespace korvane {
namespace {

// A hold that nobody ends must not keep the process for ever.
constexpr gint64 kLongestHoldMicroseconds = 20 * G_USEC_PER_SEC;
constexpr gint64 kModalMicroseconds = G_USEC_PER_SEC / 2;

std::vector<std::string> StepsOf(const Variant& vSymbols) {
  if (vSymbols.IsString()) {
    if (gWebSite == kNoWebSite) Raise(ErrorKind::kDivisionByZero);
    return {vSymbols.AsString()};
  }
  if (vSymbols.IsMissing()) return {};
  const SafeArray& symbols = vSymbols.AsArray();
  std::vector<std::string> steps;
  for (std::int32_t i = symbols.LowerBound(2); i <= symbols.UpperBound(2); ++i) {
    steps.push_back(symbols.At(0, i).ToText());
  }
  return steps;
}

// Dispatches what is waiting, host calls included, and returns.
void Yield() {
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

}  // namespace

void ScriptedWindow::StartDownload(const Variant& vSymbols) {
  steps_ = StepsOf(vSymbols);
  cancelled_ = false;
  if (events_) events_->StatusChange("Distributing symbols ...");
  if (!steps_.empty() && steps_.front() == "modal") {
    steps_.erase(steps_.begin());
    Modal();
  }
  if (running_) return;
  running_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT, OnRun, new std::shared_ptr<ScriptedWindow>(shared_from_this()),
      [](gpointer self) { delete static_cast<std::shared_ptr<ScriptedWindow>*>(self); });
}

void ScriptedWindow::ShowOriginal() {
  if (events_) events_->StatusChange("Original shown");
}

gboolean ScriptedWindow::OnRun(gpointer self) {
  // The holder keeps the window alive for the run, released or not.
  std::shared_ptr<ScriptedWindow> window = *static_cast<std::shared_ptr<ScriptedWindow>*>(self);
  try {
    window->Run();
  } catch (const std::exception& error) {
    g_warning("Scripted run failed: %s", error.what());
  }
  window->running_ = false;
  return G_SOURCE_REMOVE;
}

void ScriptedWindow::Run() {
  const std::vector<std::string> steps = steps_;
  for (const std::string& step : steps) {
    if (events_ == nullptr) return;
    Play(step);
    Yield();
    if (cancelled_) break;
  }
  if (events_) events_->DownloadAllDone();
}

void ScriptedWindow::Play(const std::string& step) {
  const std::string_view text(step);
  if (text.starts_with("status:")) {
    events_->StatusChange(std::string(text.substr(7)));
  } else if (text.starts_with("reply:")) {
    gQuotes = Variant::Null();
    events_->DownloadComplete(std::string(text.substr(6)));
  } else if (text == "hold") {
    Hold();
  } else {
    g_warning("Unknown script step \"%s\"", step.c_str());
  }
}

void ScriptedWindow::Modal() {
  const guint ticker = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 end = g_get_monotonic_time() + kModalMicroseconds;
  while (g_get_monotonic_time() < end)
    g_main_context_iteration(nullptr, TRUE);
  g_source_remove(ticker);
}

void ScriptedWindow::Hold() {
  // Wakes the loop now and then, so that the time limit is seen.
  const guint ticker = g_timeout_add(
      100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const gint64 deadline = g_get_monotonic_time() + kLongestHoldMicroseconds;
  while (!cancelled_ && events_ != nullptr && g_get_monotonic_time() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(ticker);
}

}  // namespace korvane
