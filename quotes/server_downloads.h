#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quotes/failover.h"
#include "server/quote_server.h"

namespace korvane {

// The host of one site's run: keeps every quote table with the batch it
// answers (from the "Downloading quotes: " status before it), and passes
// every event on to another host when given one.
class RecordingHost : public QuoteServerEvents {
 public:
  // Where the events go on to; none drops them.
  void ForwardTo(QuoteServerEvents* forward) { forward_ = forward; }
  // Told of each table as it arrives, with the batch it answers.
  void OnReply(std::function<void(const SiteReply&)> onReply) { onReply_ = std::move(onReply); }

  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  const bool& Done() const { return done_; }
  std::vector<SiteReply> TakeReplies() { return std::move(replies_); }

 private:
  QuoteServerEvents* forward_ = nullptr;
  std::function<void(const SiteReply&)> onReply_;
  std::string batch_;
  std::vector<SiteReply> replies_;
  bool done_ = false;
};

// Runs each site's download through `run`, which drives a QuoteServer (in
// this process or over the bus) with the given host until it is done,
// after pointing the host at whatever else should see the events.
class ServerDownloads : public SiteDownloads {
 public:
  using RunSite = std::function<void(std::int32_t site, const std::vector<std::string>& symbols,
                                     RecordingHost& host)>;
  explicit ServerDownloads(RunSite run) : run_(std::move(run)) {}

  std::vector<SiteReply> Download(std::int32_t site,
                                  const std::vector<std::string>& hostSymbols) override;

 private:
  RunSite run_;
};

// The symbols as a QuoteServer takes them: element (0, i) of a
// two-dimensional array, so that no symbol is split or joined on the way.
Variant SymbolArray(const std::vector<std::string>& symbols);

}  // namespace korvane
