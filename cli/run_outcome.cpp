#include "cli/run_outcome.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "cli/quote_output.h"
#include "quotes/quote_schema.h"
#include "quotes/server_downloads.h"
#include "quotes/site_names.h"
#include "sites/symbols.h"
#include "util/error.h"

namespace korvane {
namespace {

constexpr std::string_view kBatchStatus = "Downloading quotes: ";
constexpr std::string_view kTransferNone = "0: ";
constexpr std::string_view kTransferFailed = "11: ";
constexpr std::string_view kTransferDone = "12: ";

constexpr char kNoQuote[] = "no quote returned";
constexpr char kDeclined[] = "declined by the site's symbol rules";
constexpr char kNoLastPrice[] = "no last price";

std::string SiteForm(std::string_view symbol, std::int32_t site) {
  try {
    return ToSiteSymbol(symbol, site);
  } catch (const Error&) {
    return {};
  }
}

const Variant* CellNamed(const std::vector<std::string>& names, const std::vector<Variant>& cells,
                         std::string_view name) {
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
    if (names[i] == name) return &cells[i];
  }
  return nullptr;
}

bool HasValue(const Variant* cell) {
  return cell != nullptr && !cell->IsEmpty() && !cell->IsNull();
}

// The one text of a row that has nothing else but its symbol: the site's
// message in place of a quote.
std::optional<std::string> OnlyMessage(const std::vector<std::string>& names,
                                       const std::vector<Variant>& cells) {
  std::optional<std::string> message;
  for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) {
    if (names[i] == "Symbol" || !HasValue(&cells[i])) continue;
    if (cells[i].Type() != kVtString || message) return std::nullopt;
    message = cells[i].AsString();
  }
  return message;
}

}  // namespace

RunOutcome::RunOutcome(const std::vector<std::string>& requested, std::int32_t site,
                       int timeoutSeconds)
    : site_(site), timeoutSeconds_(timeoutSeconds) {
  for (const std::string& symbol : requested) {
    if (!bySymbol_.try_emplace(symbol, requested_.size()).second) continue;
    Requested entry{symbol, SiteForm(symbol, site), false, kNoQuote};
    if (entry.siteSymbol.empty()) {
      entry.reason = kDeclined;
    } else {
      bySiteSymbol_.try_emplace(entry.siteSymbol, requested_.size());
    }
    requested_.push_back(std::move(entry));
  }
}

std::optional<std::string> RunOutcome::Status(const std::string& txtStatus) {
  if (txtStatus.starts_with(kBatchStatus)) {
    requestFailed_ = false;
    failureTold_ = false;
    batch_ = txtStatus.substr(kBatchStatus.size());
    batches_.push_back(batch_);
  } else if (txtStatus.starts_with(kTransferFailed)) {
    requestFailed_ = true;
    if (auto reason = DeadSiteReason(txtStatus, timeoutSeconds_)) {
      deadBatches_.push_back(batch_);
      if (!deadReason_) deadReason_ = std::move(reason);
    }
    // A batch that is asked for again fails alike each time: once is enough.
    if (failureTold_) return std::nullopt;
    failureTold_ = true;
    return "request failed: " + txtStatus.substr(kTransferFailed.size());
  } else if (txtStatus.starts_with(kTransferDone)) {
    requestFailed_ = false;
  }
  return std::nullopt;
}

RunOutcome::Requested* RunOutcome::Find(const std::string& rowSymbol) {
  if (const auto known = bySymbol_.find(rowSymbol); known != bySymbol_.end()) {
    return &requested_[known->second];
  }
  const std::string siteSymbol = SiteForm(rowSymbol, site_);
  if (siteSymbol.empty()) return nullptr;
  const auto known = bySiteSymbol_.find(siteSymbol);
  return known != bySiteSymbol_.end() ? &requested_[known->second] : nullptr;
}

bool RunOutcome::Row(const std::vector<std::string>& names, const std::vector<Variant>& cells) {
  const Variant* symbol = CellNamed(names, cells, "Symbol");
  Requested* entry = symbol != nullptr ? Find(CellText(*symbol)) : nullptr;
  const bool hasLast = HasValue(CellNamed(names, cells, "Last"));
  const std::optional<std::string> message = hasLast ? std::nullopt : OnlyMessage(names, cells);
  if (entry != nullptr && !entry->quoted) {
    if (hasLast) {
      entry->quoted = true;
    } else if (!message) {
      entry->reason = kNoLastPrice;
    } else {
      entry->reason = SymbolMessageReason(*message, site_, entry->symbol).value_or(*message);
    }
  }
  return !message;
}

std::vector<std::string> RunOutcome::Missing() const {
  // With a dead site, what it did not answer has the site's reason.
  std::unordered_set<std::string> answered;
  if (deadReason_) {
    for (const std::string& batch : batches_) {
      if (std::find(deadBatches_.begin(), deadBatches_.end(), batch) != deadBatches_.end())
        continue;
      for (std::size_t start = 0; start <= batch.size();) {
        const std::size_t plus = std::min(batch.find('+', start), batch.size());
        answered.insert(batch.substr(start, plus - start));
        start = plus + 1;
      }
    }
  }
  std::vector<std::string> lines;
  for (const Requested& entry : requested_) {
    if (entry.quoted) continue;
    if (deadReason_ && !entry.siteSymbol.empty() && !answered.contains(entry.siteSymbol)) {
      lines.push_back(entry.symbol + ": " + std::string(SiteName(site_)) + ": " + *deadReason_);
    } else {
      lines.push_back(entry.symbol + ": " + entry.reason);
    }
  }
  return lines;
}

int RunOutcome::ExitStatus() const {
  const auto quoted = std::count_if(requested_.begin(), requested_.end(),
                                    [](const Requested& entry) { return entry.quoted; });
  if (quoted == static_cast<std::ptrdiff_t>(requested_.size())) return 0;
  return quoted == 0 ? 1 : 3;
}

bool IsTransferStateText(std::string_view txtStatus) {
  return txtStatus.starts_with(kTransferNone) || txtStatus.starts_with(kTransferFailed) ||
         txtStatus.starts_with(kTransferDone);
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\r') continue;
    line += c == '\n' ? ' ' : c;
  }
  return line;
}

std::optional<std::string> MessageForStatus(const std::string& txtStatus) {
  struct BoxStatus {
    std::string_view status;  // the whole text, or its start
    std::string_view message;
  };
  static constexpr std::array<BoxStatus, 3> kBoxes{{
      {"*** Quote server doesn't return any quotes ***", "Quote server doesn't return any quotes!"},
      {"Proxy Client Configuration Problem.", "Proxy Client Configuration Problem"},
      {"No quotes downloaded for symbols: ", ""},
  }};
  for (const BoxStatus& box : kBoxes) {
    if (box.message.empty() && txtStatus.starts_with(box.status)) return txtStatus;
    if (txtStatus == box.status) return std::string(box.message);
  }
  return std::nullopt;
}

}  // namespace korvane
