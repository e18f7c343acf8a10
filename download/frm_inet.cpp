#include "download/frm_inet.h"

namespace korvane {

frmInet::frmInet(Platform& platform, DownloadWindowEvents* events)
    : platform_(platform), events_(events) {}

frmInet::~frmInet() = default;

void frmInet::Release() {
  events_ = nullptr;
  if (mDownloading) mCancel = true;
}

// The controls come to life the first time the window is shown or one of
// them is used, and the window announces itself then.
void frmInet::Load() {
  if (loaded_) return;
  loaded_ = true;
  Timer = platform_.CreateTimer([this] { TimerTick(); });
  Inet = platform_.CreateTransfer([this](int state) { TransferStateChanged(state); });
  webBrowser = platform_.CreatePageWindow();
  RaiseStatus("Starting up server ...");
  // Not awaited and never examined: only a page for the user to look at.
  webBrowser->Navigate(kChartPageUrl);
}

void frmInet::SetTimerInterval(int milliseconds) {
  Load();
  Timer->SetInterval(milliseconds);
}

void frmInet::RaiseStatus(const std::string& txtStatus) {
  if (events_) events_->StatusChange(txtStatus);
}

void frmInet::Show() {
  Load();
  webBrowser->Show();
}

void frmInet::Navigate(const std::string& urlOrPath) {
  Load();
  webBrowser->Navigate(urlOrPath);
}

void frmInet::ShowOriginal() {
  std::string path;
  SkipOnError([&] { path = platform_.ProgramDirectory() + "/QOriginal.htm"; });
  SkipOnError([&] { platform_.WriteTextFile(path, mLastReply + "\r\n"); });
  SkipOnError([&] { Show(); });
  SkipOnError([&] { Navigate(path); });
}

}  // namespace korvane
