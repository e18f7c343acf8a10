#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "server/download_window.h"

namespace korvane {

// A download window that plays a script instead of downloading, so that the
// bus tests decide which events the server raises and when. Every symbol is
// one step:
//   "status:<text>"  raises StatusChange with the text
//   "reply:<text>"   sets gQuotes to Null and raises DownloadComplete
//   "hold"           waits in the main loop until the run is cancelled or
//                    the window released
//   "modal"          as the first step only: StartDownload itself waits in
//                    the main loop for a moment before it returns, as a
//                    message box would
// StartDownload raises "Distributing symbols ..." and returns; the steps are
// played later from the main loop, yielding after each one as the real run
// does, and the run ends with DownloadAllDone. Like the real window, a
// symbol text before any site is chosen fails with a division by zero.
class ScriptedWindow : public DownloadWindow, public std::enable_shared_from_this<ScriptedWindow> {
 public:
  explicit ScriptedWindow(DownloadWindowEvents& events) : events_(&events) {}

  void StartDownload(const Variant& vSymbols) override;
  void CancelDownload() override { cancelled_ = true; }
  void ShowOriginal() override;
  void Release() override { events_ = nullptr; }

 private:
  static gboolean OnRun(gpointer self);
  void Run();
  void Play(const std::string& step);
  void Hold();
  void Modal();

  DownloadWindowEvents* events_;  // none once released
  std::vector<std::string> steps_;
  bool cancelled_ = false;
  bool running_ = false;
};

}  // namespace korvane
