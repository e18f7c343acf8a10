#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/download_window.h"
#include "server/processing.h"
#include "server/shared_state.h"
#include "server/variant.h"

namespace korvane {

// The events a host receives from its QuoteServer, raised synchronously on
// the server's thread.
class QuoteServerEvents {
 public:
  virtual ~QuoteServerEvents() = default;
  virtual void StatusChange(const std::string& txtStatus) = 0;
  // vQuotes is the quote table: fields 1..F by rows 0..R, row 0 the names.
  virtual void DownloadComplete(const Variant& vQuotes) = 0;
  virtual void DownloadAllDone() = 0;
};

using DownloadWindowFactory =
    std::function<std::shared_ptr<DownloadWindow>(DownloadWindowEvents& events)>;

// The object a host creates and drives: it chooses the site processor, hands
// the symbols to its own download window, and turns each usable reply into
// a quote table or a status text.
class QuoteServer : private DownloadWindowEvents {
 public:
  QuoteServer(QuoteServerEvents& host, const DownloadWindowFactory& createWindow,
              ProcessorFactory createProcessor);
  ~QuoteServer() override;

  QuoteServer(const QuoteServer&) = delete;
  QuoteServer& operator=(const QuoteServer&) = delete;

  void SetWebSite(std::int32_t webSite);
  void StartDownload(const Variant& vSymbols = Variant::Missing());
  void CancelDownload();
  void ShowOriginal();

 private:
  // The download window's events.
  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const std::string& strQuotes) override;
  void DownloadAllDone() override;

  QuoteServerEvents& host_;
  ProcessorFactory createProcessor_;
  std::shared_ptr<DownloadWindow> mFormInet;
};

}  // namespace korvane
