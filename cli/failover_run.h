#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "quotes/failover.h"
#include "quotes/price_db.h"
#include "server/quote_server.h"

namespace korvane {

// The host of one site's run when several sites (or the common columns)
// are asked for: keeps every quote table with the batch it answers, and
// passes every event on to the terminal's own host.
class RecordingHost : public QuoteServerEvents {
 public:
  // Where the events go on to; none drops them.
  void ForwardTo(QuoteServerEvents* forward) { forward_ = forward; }

  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  const bool& Done() const { return done_; }
  std::vector<SiteReply> TakeReplies() { return std::move(replies_); }

 private:
  QuoteServerEvents* forward_ = nullptr;
  std::string batch_;
  std::vector<SiteReply> replies_;
  bool done_ = false;
};

// Runs one site's download as the command runs any: `run` drives a server
// (in this process or over the bus) with the given host until it is done,
// having pointed it at the terminal's host for that site.
class CommandDownloads : public SiteDownloads {
 public:
  using RunSite = std::function<void(std::int32_t site, const std::vector<std::string>& symbols,
                                     RecordingHost& host)>;
  explicit CommandDownloads(RunSite run) : run_(std::move(run)) {}

  std::vector<SiteReply> Download(std::int32_t site,
                                  const std::vector<std::string>& hostSymbols) override;

 private:
  RunSite run_;
};

// Today in the local time zone.
CalendarDate Today();

// Parses a list of site names ("yahoo,stockwatch"); false with `error` set
// for an unknown or repeated name or an empty list.
bool ParseSiteList(const std::string& text, std::vector<std::int32_t>& sites, std::string& error);

// Parses "T:ABC=ABC" into `names` (symbol to name); false with `error` set
// when the text has no "=", or an empty side.
bool ParseNameChoice(const std::string& text, std::map<std::string, std::string>& names,
                     std::string& error);

// Checks the names the user chose against the format; false with `error`
// naming the first that the format cannot take.
bool CheckPriceNames(const PriceNames& names, PriceFormat format, std::string& error);

// "korvane: SYMBOL: reason" for each problem.
void ReportProblems(const std::vector<SymbolProblem>& problems, std::ostream& err);

// 0 when every requested symbol got what it asked for, 3 when some did, 1
// when none did.
int OutcomeStatus(std::size_t requested, std::size_t problems);

}  // namespace korvane
