#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/platform.h"
#include "server/download_window.h"
#include "sites/site_table.h"
#include "util/error.h"

namespace korvane {

// The page that a window opens when it loads.
inline constexpr char kChartPageUrl[] = "http://www.stockwatch.com/sw/qqidx.dbm?";
inline constexpr int kTimerInterval = 50;

// What the download run makes of one reply.
enum class ReplyKind {
  kEmpty,        // nothing came back, or the request failed
  kProxyPage,    // a proxy asks to be set up
  kUsable,       // handed on to be processed
  kNotYetAPage,  // Stockwatch is still preparing the page: ask again
  kUnavailable,  // Stockwatch says it is out of service
};

// `site` is the chosen one, or none.
ReplyKind ClassifyReply(std::string_view reply, const WebSite* site);

// The download window: it batches the host's symbols, runs the downloads on
// its timer, reports progress through its events and shows the last reply.
// It is hidden until shown. Held by shared pointer: a run keeps its window
// alive even when the owner lets go of it in the middle of the run.
class frmInet : public DownloadWindow, public std::enable_shared_from_this<frmInet> {
 public:
  // `events` may be null: the process-wide page window has no listener.
  frmInet(Platform& platform, DownloadWindowEvents* events);
  ~frmInet() override;

  void StartDownload(const Variant& vSymbols) override;
  void CancelDownload() override;
  void ShowOriginal() override;
  void Release() override;

  // The window as a plain page window (the process-wide one).
  void Show();
  void Navigate(const std::string& urlOrPath);

 private:
  // One request: the site symbols joined by "+" as the host reads them in
  // status texts, and the same batch as it goes into the URL.
  struct Batch {
    std::string text;
    std::string query;
  };
  class BatchBuilder;

  void Load();
  void SetTimerInterval(int milliseconds);
  void RaiseStatus(const std::string& txtStatus);

  void SplitSymbolList(std::string symbols);
  void SplitSymbolArray(const Variant& vSymbols);

  void TimerTick();
  void DownloadBatch(const Batch& batch);
  void FetchReply(const Batch& batch);
  void ReportFailure(const std::string& txtStatus, const std::string& prompt, MessageIcon icon);
  void TransferStateChanged(int state);

  Platform& platform_;
  DownloadWindowEvents* events_;
  bool loaded_ = false;
  // The window's controls, named as the form names them.
  std::unique_ptr<korvane::Timer> Timer;
  std::unique_ptr<Transfer> Inet;
  std::unique_ptr<PageWindow> webBrowser;

  std::vector<Batch> mBatches;
  Pos mBatchCount = 0;
  bool mDownloading = false;
  bool mCancel = false;
  // A StartDownload during a run: the run stops after its batch, and a new
  // run over the new list starts on the next tick.
  bool interrupted_ = false;
  bool restart_ = false;
  // A run that StartDownload has set going and that has not started yet,
  // and whether the host has cancelled it meanwhile: it then ends before
  // it fetches anything, as the host asked.
  bool runPending_ = false;
  bool pendingCancelled_ = false;
  std::string mCurrentBatch;
  std::string mLastReply;
};

}  // namespace korvane
