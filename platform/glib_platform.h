#pragma once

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
  GLibPlatform();

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  std::unique_ptr<Transfer> CreateTransfer(std::function<void(int state)> onState) override;
  std::unique_ptr<PageWindow> CreatePageWindow() override;

  // Runs the default main context until nothing is pending.
  void Yield() override;

  void MessageBox(const std::string& prompt, MessageIcon icon) override;

  // As memory_policy.h says for a process that runs the server.
  void ReturnFreeMemory() override;

  std::string ProgramDirectory() override;
  void WriteTextFile(const std::string& path, std::string_view content) override;
};

}  // namespace korvane
