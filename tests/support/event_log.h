#pragma once

#include <string>
#include <vector>

#include "server/download_window.h"
#include "server/quote_server.h"

namespace korvane::testing_support {

// Records every event as one line, in order: "status: <text>", "complete:
// <reply>" for a window's reply, "table" for a server's quote table (kept in
// `tables`), "all done".
class EventLog : public DownloadWindowEvents, public QuoteServerEvents {
 public:
  std::vector<std::string> lines;
  std::vector<Variant> tables;

  void StatusChange(const std::string& txtStatus) override {
    lines.push_back("status: " + txtStatus);
  }
  void DownloadComplete(const std::string& strQuotes) override {
    lines.push_back("complete: " + strQuotes);
  }
  void DownloadComplete(const Variant& vQuotes) override {
    tables.push_back(vQuotes);
    lines.push_back("table");
  }
  void DownloadAllDone() override { lines.push_back("all done"); }

  void Clear() {
    lines.clear();
    tables.clear();
  }
};

}  // namespace korvane::testing_support
