#include "quotes/server_downloads.h"

#include <algorithm>
#include <charconv>

namespace korvane {
namespace {

constexpr std::string_view kDownloading = "Downloading quotes: ";
// The status of a failed request: the state number, "Error:", the code,
// " - " and the transfer's text.
constexpr std::string_view kTransferError = "11: Error:";
constexpr std::string_view kCodeEnd = " - ";

}  // namespace

std::optional<std::string> DeadSiteReason(std::string_view txtStatus, int timeoutSeconds) {
  if (!txtStatus.starts_with(kTransferError)) return std::nullopt;
  txtStatus.remove_prefix(kTransferError.size());
  const std::size_t codeEnd = txtStatus.find(kCodeEnd);
  if (codeEnd == std::string_view::npos) return std::nullopt;
  long code = 0;
  const auto read = std::from_chars(txtStatus.data(), txtStatus.data() + codeEnd, code);
  if (read.ec != std::errc() || read.ptr != txtStatus.data() + codeEnd) return std::nullopt;
  std::string_view text = txtStatus.substr(codeEnd + kCodeEnd.size());
  switch (code) {
    case kTransferTimedOut:
      return "timed out after " + std::to_string(timeoutSeconds) + " s";
    case kTransferCannotConnect:
      // "Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect
      // to server": the library's reason comes last.
      if (const std::size_t last = text.rfind(": "); last != std::string_view::npos)
        text.remove_prefix(last + 2);
      [[fallthrough]];
    case kTransferCannotResolveProxy:
    case kTransferCannotResolveHost:
      return "could not connect (" + std::string(text) + ")";
    default:
      return std::nullopt;
  }
}

void RecordingHost::StatusChange(const std::string& txtStatus) {
  if (txtStatus.starts_with(kDownloading)) {
    batch_ = txtStatus.substr(kDownloading.size());
    batches_.push_back(batch_);
  } else if (auto reason = DeadSiteReason(txtStatus, timeoutSeconds_)) {
    deadBatches_.push_back(batch_);
    if (!dead_) {
      dead_ = true;
      run_.deadReason = std::move(reason);
      if (onDead_) onDead_();
    }
  }
  if (forward_) forward_->StatusChange(txtStatus);
}

void RecordingHost::DownloadComplete(const Variant& vQuotes) {
  run_.replies.push_back({batch_, vQuotes});
  if (onReply_) onReply_(run_.replies.back());
  if (forward_) forward_->DownloadComplete(vQuotes);
}

SiteRun RecordingHost::TakeRun() {
  if (run_.deadReason) {
    for (const std::string& batch : batches_) {
      if (std::ranges::find(deadBatches_, batch) == deadBatches_.end())
        run_.answeredBatches.push_back(batch);
    }
  }
  return std::move(run_);
}

void RecordingHost::DownloadAllDone() {
  done_ = true;
  if (forward_) forward_->DownloadAllDone();
}

SiteRun ServerDownloads::Download(std::int32_t site, const std::vector<std::string>& hostSymbols) {
  RecordingHost recorder(timeoutSeconds_);
  run_(site, hostSymbols, recorder);
  return recorder.TakeRun();
}

Variant SymbolArray(const std::vector<std::string>& symbols) {
  SafeArray array(kVtVariant, {{0, 1}, {0, static_cast<std::int32_t>(symbols.size())}});
  for (std::size_t i = 0; i < symbols.size(); ++i)
    array.At(0, static_cast<std::int32_t>(i)) = Variant(symbols[i]);
  return Variant(std::move(array));
}

}  // namespace korvane
