#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ports/platform.h"
#include "quotes/failover.h"
#include "server/quote_server.h"

namespace korvane {

// Why a status text tells that the site is dead for this run: a request
// that could not reach it ("could not connect (Couldn't connect to
// server)") or that it did not answer within `timeoutSeconds` ("timed out
// after 60 s"). None for any other text, other failures included: a site
// that answers badly may still answer the next batch.
std::optional<std::string> DeadSiteReason(std::string_view txtStatus, int timeoutSeconds);

// The host of one site's run: keeps every quote table with the batch it
// answers (from the "Downloading quotes: " status before it), tells when
// the site is found dead, and passes every event on to another host when
// given one.
class RecordingHost : public QuoteServerEvents {
 public:
  explicit RecordingHost(int timeoutSeconds = kDefaultTimeoutSeconds)
      : timeoutSeconds_(timeoutSeconds) {}

  // Where the events go on to; none drops them.
  void ForwardTo(QuoteServerEvents* forward) { forward_ = forward; }
  // Told of each table as it arrives, with the batch it answers.
  void OnReply(std::function<void(const SiteReply&)> onReply) { onReply_ = std::move(onReply); }
  // Told once, as soon as a request finds the site dead: the run should
  // ask it no more (a CancelDownload takes effect after that batch).
  void OnSiteDead(std::function<void()> onDead) { onDead_ = std::move(onDead); }

  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  const bool& Done() const { return done_; }
  // Set once a request has found the site dead.
  const bool& SiteDead() const { return dead_; }
  SiteRun TakeRun();

 private:
  int timeoutSeconds_;
  QuoteServerEvents* forward_ = nullptr;
  std::function<void(const SiteReply&)> onReply_;
  std::function<void()> onDead_;
  std::string batch_;
  std::vector<std::string> batches_;  // every batch asked for
  std::vector<std::string> deadBatches_;
  SiteRun run_;
  bool done_ = false;
  bool dead_ = false;
};

// Runs each site's download through `run`, which drives a QuoteServer (in
// this process or over the bus) with the given host until it is done,
// after pointing the host at whatever else should see the events and
// telling it how to cancel the run. `timeoutSeconds` is the transfers'
// time-out, which a time-out's reason names.
class ServerDownloads : public SiteDownloads {
 public:
  using RunSite = std::function<void(std::int32_t site, const std::vector<std::string>& symbols,
                                     RecordingHost& host)>;
  explicit ServerDownloads(RunSite run, int timeoutSeconds = kDefaultTimeoutSeconds)
      : run_(std::move(run)), timeoutSeconds_(timeoutSeconds) {}

  SiteRun Download(std::int32_t site, const std::vector<std::string>& hostSymbols) override;

 private:
  RunSite run_;
  int timeoutSeconds_;
};

// The symbols as a QuoteServer takes them: element (0, i) of a
// two-dimensional array, so that no symbol is split or joined on the way.
Variant SymbolArray(const std::vector<std::string>& symbols);

}  // namespace korvane
