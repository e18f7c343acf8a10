#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ports/platform.h"
#include "server/variant.h"

namespace korvane {

// What became of each requested symbol in one run, followed from the
// server's status texts and quote tables: which got a quote with a last
// price, and for the others the reason, in the words a user reads
// ("unknown symbol", "changed to T:NEW", "no quote returned", "declined by
// the site's symbol rules"). Also tells which rows are worth printing and
// which status texts report a failure.
class RunOutcome {
 public:
  // `requested` in the user's form, as given; `site` the chosen site;
  // `timeoutSeconds` the transfers' time-out, which a time-out's reason
  // names.
  RunOutcome(const std::vector<std::string>& requested, std::int32_t site,
             int timeoutSeconds = kDefaultTimeoutSeconds);

  // Follows a status text; returns a line for the user when it tells that
  // the request of a batch failed (with the transfer's own error text).
  std::optional<std::string> Status(const std::string& txtStatus);

  // False while the request of the current batch has failed: a table then
  // comes from an earlier reply processed again, and is not news.
  bool TableIsFresh() const { return !requestFailed_; }

  // True once a request has found the site dead (it could not be reached,
  // or did not answer in time): the run should ask it no more, and the
  // symbols it did not answer have that for their reason
  // ("canoe: timed out after 60 s").
  bool SiteDead() const { return deadReason_.has_value(); }

  // Records what a row of a table says about the requested symbols. False
  // for a row that holds only the site's message and no last price (Yahoo's
  // "Unknown Symbol"), which is reported instead of printed.
  bool Row(const std::vector<std::string>& names, const std::vector<Variant>& cells);

  // "SYMBOL: reason" for each requested symbol without a quote, in the
  // order requested.
  std::vector<std::string> Missing() const;

  // 0 every requested symbol got a quote, 3 some did, 1 none did.
  int ExitStatus() const;

 private:
  struct Requested {
    std::string symbol;      // the user's form
    std::string siteSymbol;  // empty: declined by the site
    bool quoted = false;
    std::string reason;
  };

  Requested* Find(const std::string& rowSymbol);

  std::int32_t site_;
  int timeoutSeconds_;
  std::vector<Requested> requested_;
  // Where each symbol stands in `requested_`, in either form (a site form
  // shared by two symbols leads to the first): a run of tens of thousands of
  // symbols looks one up for every row.
  std::unordered_map<std::string, std::size_t> bySymbol_;
  std::unordered_map<std::string, std::size_t> bySiteSymbol_;
  bool requestFailed_ = false;
  bool failureTold_ = false;
  std::string batch_;                 // the batch being fetched
  std::vector<std::string> batches_;  // every batch asked for
  std::vector<std::string> deadBatches_;
  std::optional<std::string> deadReason_;
};

// The line a server's message box stands for, found from the status text
// raised just before it: what a host that sees only the status texts (over
// the bus) says in place of the box. Nothing for other texts.
std::optional<std::string> MessageForStatus(const std::string& txtStatus);

// Whether a status text reports the transfer's state ("12: Retrieving
// complete"): the inner workings of a request, which --verbose leaves out.
bool IsTransferStateText(std::string_view txtStatus);

// A message box's text on one line: its line breaks become blanks.
std::string OneLine(const std::string& text);

}  // namespace korvane
