#pragma once

#include <chrono>

#include "ports/platform.h"

namespace korvane {

// The platform of a process on the GLib main loop: GLib timers, libcurl
// transfers, the XDG cache directory, and the headless window and message
// box. A platform with real windows derives from it and overrides
// CreatePageWindow and MessageBox, keeping the rest.
class GLibPlatform : public Platform {
 public:
  // Installs the GLib warning sink for the server's own code, and the log
  // of swallowed errors: every program that runs the server has a platform,
  // and none is left without that trace.
  explicit GLibPlatform(
      std::chrono::seconds requestTimeout = std::chrono::seconds(kDefaultTimeoutSeconds));

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  std::unique_ptr<Transfer> CreateTransfer(std::function<void(int state)> onState) override;
  std::unique_ptr<PageWindow> CreatePageWindow() override;

  // Runs the default main context until nothing is pending.
  void Yield() override;

  void MessageBox(const std::string& prompt, MessageIcon icon) override;

  // Trims the heap now, and once more a moment later, after the bus has
  // sent (and freed) the messages that the run's last events queued.
  void ReturnFreeMemory() override;

  std::string ProgramDirectory() override;
  void WriteTextFile(const std::string& path, std::string_view content) override;

 private:
  std::chrono::seconds requestTimeout_;
};

}  // namespace korvane
