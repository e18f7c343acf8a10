#include "quotes/server_downloads.h"

namespace korvane {
namespace {

constexpr std::string_view kDownloading = "Downloading quotes: ";

}  // namespace

void RecordingHost::StatusChange(const std::string& txtStatus) {
  if (txtStatus.starts_with(kDownloading)) batch_ = txtStatus.substr(kDownloading.size());
  if (forward_) forward_->StatusChange(txtStatus);
}

void RecordingHost::DownloadComplete(const Variant& vQuotes) {
  replies_.push_back({batch_, vQuotes});
  if (onReply_) onReply_(replies_.back());
  if (forward_) forward_->DownloadComplete(vQuotes);
}

void RecordingHost::DownloadAllDone() {
  done_ = true;
  if (forward_) forward_->DownloadAllDone();
}

std::vector<SiteReply> ServerDownloads::Download(std::int32_t site,
                                                 const std::vector<std::string>& hostSymbols) {
  RecordingHost recorder;
  run_(site, hostSymbols, recorder);
  return recorder.TakeReplies();
}

Variant SymbolArray(const std::vector<std::string>& symbols) {
  SafeArray array(kVtVariant, {{0, 1}, {0, static_cast<std::int32_t>(symbols.size())}});
  for (std::size_t i = 0; i < symbols.size(); ++i)
    array.At(0, static_cast<std::int32_t>(i)) = Variant(symbols[i]);
  return Variant(std::move(array));
}

}  // namespace korvane
