// The download run: one tick of the timer fetches every batch in turn.

#include <utility>

#include "download/frm_inet.h"
#include "server/shared_state.h"
#include "util/text_search.h"

namespace korvane {
namespace {

constexpr int kStockwatchAttempts = 11;  // the first request and ten more

}  // namespace

void frmInet::CancelDownload() {
  if (mDownloading) mCancel = true;
}

void frmInet::TimerTick() {
  if (mDownloading) return;  // ticks never nest
  // The owner may let go of this window while the run yields.
  const std::shared_ptr<frmInet> keepAlive = shared_from_this();
  mDownloading = true;
  const Pos runCount = mBatchCount;
  // A StartDownload during the run ends the run, so the list it walks never
  // changes under it; the bound on the list is kept all the same.
  for (Pos i = 1; i <= runCount && i <= mBatchCount; ++i) {
    const Batch batch = mBatches[static_cast<std::size_t>(i - 1)];
    mCurrentBatch = batch.text;
    DownloadBatch(batch);
    RaiseStatus("Idle");
    platform_.Yield();
    if (mCancel || mInterrupted) break;
  }
  if (events_) events_->DownloadAllDone();
  // The last table has been raised with its event: nothing reads it again
  // before the next reply replaces it, and a large one should not stay.
  SkipOnError([&] { gQuotes = Variant::Null(); });
  platform_.ReturnFreeMemory();
  mDownloading = false;
  mCancel = false;
  mInterrupted = false;
  // A StartDownload during the run asked for a new run on the next tick.
  const bool restart = std::exchange(mRestart, false) && events_ != nullptr;
  Timer_->SetInterval(restart ? kTimerInterval : 0);
}

void frmInet::DownloadBatch(const Batch& batch) {
  if (batch.text.empty() || Inet_->StillExecuting()) return;
  SkipOnError([&] { RaiseStatus("Downloading quotes: " + batch.text); });
  for (int attempt = 1;; ++attempt) {
    FetchReply(batch);
    SkipOnError([&] { gQuotes = Variant::Null(); });
    if (mLastReply.empty()) {
      SkipOnError([&] { RaiseStatus("*** Quote server doesn't return any quotes ***"); });
      SkipOnError([&] {
        platform_.MessageBox("Quote server doesn't return any quotes!", MessageIcon::kInformation);
      });
      return;
    }
    if (Contains(mLastReply, kProxyPageMarker)) {
      SkipOnError([&] { RaiseStatus("Proxy Client Configuration Problem."); });
      SkipOnError([&] {
        platform_.MessageBox("Proxy Client Configuration Problem", MessageIcon::kWarning);
      });
      return;
    }
    if (gWebSite != vlStockwatch || Contains(mLastReply, "<head>")) {
      SkipOnError([&] { RaiseStatus("Processing quotes: " + mCurrentBatch); });
      SkipOnError([&] {
        // A copy: the handler may start another request, which replaces it.
        const std::string reply = mLastReply;
        if (events_) events_->DownloadComplete(reply);
      });
      return;
    }
    // Stockwatch answers with a bare page while it prepares the real one.
    if (Contains(mLastReply, "Service Temporarily Unavailable")) {
      SkipOnError([&] { RaiseStatus("No quotes downloaded for symbols: " + batch.text); });
      SkipOnError([&] {
        platform_.MessageBox("No quotes downloaded for symbols:\r\n" + batch.text +
                                 "\r\nCanada-Stockwatch: Service Temporarily Unavailable."
                                 "\r\nPlease select another service provider.",
                             MessageIcon::kWarning);
      });
      return;
    }
    if (attempt == kStockwatchAttempts) break;
  }
  SkipOnError([&] { RaiseStatus("No quotes downloaded for symbols: " + batch.text); });
  SkipOnError([&] {
    platform_.MessageBox("Canada-Stockwatch: No quotes downloaded for symbols:\r\n" + batch.text,
                         MessageIcon::kWarning);
  });
}

// A request that fails counts as an empty reply: handing on the previous
// reply instead would give the host the last batch's quotes as this one's.
void frmInet::FetchReply(const Batch& batch) {
  try {
    mLastReply = Inet_->Fetch(gQuoteUrl + batch.query);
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
      text = "Error:" + std::to_string(Inet_->ResponseCode()) + " - " + Inet_->ResponseInfo();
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
