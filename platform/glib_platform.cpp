#include "platform/glib_platform.h"

#include <glib.h>

#include <utility>

#include "platform/curl_transfer.h"
#include "platform/glib_log.h"
#include "platform/glib_timer.h"
#include "platform/headless.h"
#include "platform/memory_policy.h"
#include "platform/program_files.h"
#include "platform/swallowed_error_log.h"

namespace korvane {

GLibPlatform::GLibPlatform(PageFiles pages, std::chrono::seconds requestTimeout)
    : requestTimeout_(requestTimeout),
      privateDirectory_(pages == PageFiles::kPrivateDirectory ? std::make_unique<PrivateDirectory>()
                                                              : nullptr) {
  InstallSwallowedErrorLog();
  InstallGLibWarningSink();
}

std::unique_ptr<Timer> GLibPlatform::CreateTimer(std::function<void()> onTick) {
  return std::make_unique<GLibTimer>(std::move(onTick));
}

std::unique_ptr<Transfer> GLibPlatform::CreateTransfer(std::function<void(int state)> onState) {
  return std::make_unique<CurlTransfer>(std::move(onState), requestTimeout_, transferStop_);
}

std::unique_ptr<PageWindow> GLibPlatform::CreatePageWindow() {
  return std::make_unique<HeadlessPageWindow>();
}

void GLibPlatform::Yield() {
  while (g_main_context_pending(nullptr)) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

void GLibPlatform::MessageBox(const std::string& prompt, MessageIcon icon) {
  if (!hostGone_) ShowMessageBox(prompt, icon);
}

void GLibPlatform::ShowMessageBox(const std::string& prompt, MessageIcon icon) {
  HeadlessMessageBox(prompt, icon);
}

void GLibPlatform::HostGone() {
  hostGone_ = true;
  transferStop_->Stop();
}

void GLibPlatform::ReturnFreeMemory() {
  ReturnFreeMemoryAfterRun();
}

std::string GLibPlatform::ProgramDirectory() {
  return privateDirectory_ ? privateDirectory_->Path() : korvane::ProgramDirectory();
}

void GLibPlatform::WriteTextFile(const std::string& path, std::string_view content) {
  korvane::WriteTextFile(path, content);
}

}  // namespace korvane
