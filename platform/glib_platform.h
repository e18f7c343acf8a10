#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/curl_transfer.h"
#include "platform/program_files.h"
#include "ports/platform.h"

namespace korvane {

// Where a process writes its page files: the command in the program's
// directory, a worker of the server in a directory of its own under it
// (PrivateDirectory), so that no host sees another's pages.
enum class PageFiles { kProgramDirectory, kPrivateDirectory };

// The platform of a process on the GLib main loop: GLib timers, libcurl
// transfers, the XDG cache directory, and the headless window and message
// box. A platform with real windows derives from it and overrides
// CreatePageWindow and ShowMessageBox, keeping the rest.
class GLibPlatform : public Platform {
 public:
  // Installs the GLib warning sink for the server's own code, and the log
  // of swallowed errors: every program that runs the server has a platform,
  // and none is left without that trace.
  explicit GLibPlatform(
      PageFiles pages = PageFiles::kProgramDirectory,
      std::chrono::seconds requestTimeout = std::chrono::seconds(kDefaultTimeoutSeconds));

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  std::unique_ptr<Transfer> CreateTransfer(std::function<void(int state)> onState) override;
  std::unique_ptr<PageWindow> CreatePageWindow() override;

  // Runs the default main context until nothing is pending.
  void Yield() override;

  // Shows the box unless the host has gone.
  void MessageBox(const std::string& prompt, MessageIcon icon) final;

  // As memory_policy.h says for a process that runs the server.
  void ReturnFreeMemory() override;

  std::string ProgramDirectory() override;
  void WriteTextFile(const std::string& path, std::string_view content) override;

  // From any thread: the one host this process serves has gone. Its
  // transfers stop at once and later ones fail at once, and message boxes
  // are no longer shown: nobody is left to read them.
  void HostGone();

 protected:
  virtual void ShowMessageBox(const std::string& prompt, MessageIcon icon);

 private:
  std::chrono::seconds requestTimeout_;
  std::unique_ptr<PrivateDirectory> privateDirectory_;  // with PageFiles::kPrivateDirectory
  // Shared: a transfer may outlive the platform that made it.
  std::shared_ptr<TransferStop> transferStop_ = std::make_shared<TransferStop>();
  std::atomic<bool> hostGone_{false};
};

}  // namespace korvane
