#pragma once

#include <string>

#include "server/variant.h"

namespace korvane {

// The three events of a download window, received by its QuoteServer.
class DownloadWindowEvents {
 public:
  virtual ~DownloadWindowEvents() = default;
  virtual void StatusChange(const std::string& txtStatus) = 0;
  // One usable reply body; gQuotes has been set to Null just before.
  virtual void DownloadComplete(const std::string& strQuotes) = 0;
  virtual void DownloadAllDone() = 0;
};

// The hidden window that batches the symbols, runs the downloads and shows
// the last reply. The server talks to it only through this interface.
class DownloadWindow {
 public:
  virtual ~DownloadWindow() = default;
  // Takes the symbols over and starts a run; returns before any request.
  virtual void StartDownload(const Variant& vSymbols) = 0;
  // A running download ends after its current batch; one set going but not
  // started yet ends before its first batch. Either way DownloadAllDone
  // follows.
  virtual void CancelDownload() = 0;
  // Saves the last reply and shows it in the window.
  virtual void ShowOriginal() = 0;
  // Disconnects the events: the window's owner is ending. A run in progress
  // stops after its current batch and reports to nobody.
  virtual void Release() = 0;
};

}  // namespace korvane
