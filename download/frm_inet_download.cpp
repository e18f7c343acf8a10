// The download run: one tick of the timer fetches every batch in turn.

#include <utility>

#include "download/frm_inet.h"
#include "server/shared_state.h"
#include "sites/site_table.h"
#include "util/text_search.h"

namespace korvane {
namespace {

// A site that prepares its page is asked once and ten more times.
constexpr int kPageAttempts = 11;

}  // namespace

ReplyKind ClassifyReply(std::string_view reply, const WebSite* site) {
  if (reply.empty()) return ReplyKind::kEmpty;
  if (Contains(reply, kProxyPageMarker)) return ReplyKind::kProxyPage;
  if (site == nullptr || site->pageMarker.empty() || Contains(reply, site->pageMarker)) {
    return ReplyKind::kUsable;
  }
  if (Contains(reply, site->unavailableMarker)) return ReplyKind::kUnavailable;
  return ReplyKind::kNotYetAPage;
}

void frmInet::CancelDownload() {
  if (mDownloading) mCancel = true;
  // Only a flag read between batches would let a run that has not started
  // yet fetch all it was given, the host's cancel dropped.
  if (runPending_) pendingCancelled_ = true;
}

void frmInet::TimerTick() {
  if (mDownloading) return;  // ticks never nest
  // The owner may let go of this window while the run yields.
  const std::shared_ptr<frmInet> keepAlive = shared_from_this();
  mDownloading = true;
  runPending_ = false;
  const Pos runCount = std::exchange(pendingCancelled_, false) ? 0 : mBatchCount;
  // A StartDownload during the run ends the run, so the list it walks never
  // changes under it; the bound on the list is kept all the same.
  for (Pos i = 1; i <= runCount && i <= mBatchCount; ++i) {
    const Batch batch = mBatches[static_cast<std::size_t>(i - 1)];
    mCurrentBatch = batch.text;
    DownloadBatch(batch);
    RaiseStatus("Idle");
    platform_.Yield();
    if (mCancel || interrupted_) break;
  }
  if (events_) events_->DownloadAllDone();
  // The last table has been raised with its event: nothing reads it again
  // before the next reply replaces it, and a large one should not stay.
  SkipOnError([&] { gQuotes = Variant::Null(); });
  platform_.ReturnFreeMemory();
  mDownloading = false;
  mCancel = false;
  interrupted_ = false;
  // A StartDownload during the run asked for a new run on the next tick.
  const bool restart = std::exchange(restart_, false) && events_ != nullptr;
  Timer->SetInterval(restart ? kTimerInterval : 0);
}

void frmInet::DownloadBatch(const Batch& batch) {
  if (batch.text.empty() || Inet->StillExecuting()) return;
  SkipOnError([&] { RaiseStatus("Downloading quotes: " + batch.text); });
  ReplyKind kind = ReplyKind::kNotYetAPage;
  const WebSite* site = nullptr;
  for (int attempt = 1; attempt <= kPageAttempts && kind == ReplyKind::kNotYetAPage; ++attempt) {
    FetchReply(batch);
    SkipOnError([&] { gQuotes = Variant::Null(); });
    // Read each time: a host may choose another site while a box is open.
    site = FindWebSite(gWebSite);
    kind = ClassifyReply(mLastReply, site);
  }
  switch (kind) {
    case ReplyKind::kUsable:
      SkipOnError([&] { RaiseStatus("Processing quotes: " + mCurrentBatch); });
      SkipOnError([&] {
        // A copy: the handler may start another request, which replaces it.
        const std::string reply = mLastReply;
        if (events_) events_->DownloadComplete(reply);
      });
      return;
    case ReplyKind::kEmpty:
      return ReportFailure("*** Quote server doesn't return any quotes ***",
                           "Quote server doesn't return any quotes!", MessageIcon::kInformation);
    case ReplyKind::kProxyPage:
      return ReportFailure("Proxy Client Configuration Problem.",
                           "Proxy Client Configuration Problem", MessageIcon::kWarning);
    // Only a site with page markers gives these two.
    case ReplyKind::kUnavailable:
      return ReportFailure("No quotes downloaded for symbols: " + batch.text,
                           "No quotes downloaded for symbols:\r\n" + batch.text + "\r\n" +
                               std::string(site->displayName) + ": " +
                               std::string(site->unavailableMarker) +
                               ".\r\nPlease select another service provider.",
                           MessageIcon::kWarning);
    case ReplyKind::kNotYetAPage:
      return ReportFailure(
          "No quotes downloaded for symbols: " + batch.text,
          std::string(site->displayName) + ": No quotes downloaded for symbols:\r\n" + batch.text,
          MessageIcon::kWarning);
  }
}

// A failed batch is told twice: in the status line, and in a box the user
// has to close.
void frmInet::ReportFailure(const std::string& txtStatus, const std::string& prompt,
                            MessageIcon icon) {
  SkipOnError([&] { RaiseStatus(txtStatus); });
  SkipOnError([&] { platform_.MessageBox(prompt, icon); });
}

// A request that fails counts as an empty reply: handing on the previous
// reply instead would give the host the last batch's quotes as this one's.
void frmInet::FetchReply(const Batch& batch) {
  try {
    mLastReply = Inet->Fetch(gQuoteUrl + batch.query);
  } catch (const Error&) {
    mLastReply.clear();
  }
}

void frmInet::TransferStateChanged(int state) {
  std::string text;
  switch (state) {
    case kStateNone:
      text = "No state to report";
      break;
    case kStateError:
      text = "Error:" + std::to_string(Inet->ResponseCode()) + " - " + Inet->ResponseInfo();
      break;
    case kStateResponseCompleted:
      text = "Retrieving complete";
      break;
    default:
      return;
  }
  RaiseStatus(std::to_string(state) + ": " + text);
}

}  // namespace korvane
