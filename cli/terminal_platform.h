#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "ports/platform.h"

namespace korvane {

// The platform of the server inside the korvane command: another platform's
// timers, transfers, windows and files, but message boxes that never wait
// for anyone. A command in a script must not hang on a dialog, so each box
// goes to `showMessage` (which writes it as a line) and returns at once.
class TerminalPlatform final : public Platform {
 public:
  using MessageSink = std::function<void(const std::string& prompt, MessageIcon icon)>;
  TerminalPlatform(std::unique_ptr<Platform> inner, MessageSink showMessage)
      : inner_(std::move(inner)), showMessage_(std::move(showMessage)) {}

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override {
    return inner_->CreateTimer(std::move(onTick));
  }
  std::unique_ptr<Transfer> CreateTransfer(std::function<void(int state)> onState) override {
    return inner_->CreateTransfer(std::move(onState));
  }
  std::unique_ptr<PageWindow> CreatePageWindow() override { return inner_->CreatePageWindow(); }
  void Yield() override { inner_->Yield(); }
  void MessageBox(const std::string& prompt, MessageIcon icon) override {
    showMessage_(prompt, icon);
  }
  void WaitForWindowsClosed() override { inner_->WaitForWindowsClosed(); }
  std::string ProgramDirectory() override { return inner_->ProgramDirectory(); }
  void WriteTextFile(const std::string& path, std::string_view content) override {
    inner_->WriteTextFile(path, content);
    lastWritten_ = path;
  }

  // The file most recently written whole, and forgets it; empty when none
  // has been since the last call. A write that fails is not one.
  std::string TakeLastFileWritten() { return std::exchange(lastWritten_, {}); }

 private:
  std::unique_ptr<Platform> inner_;
  MessageSink showMessage_;
  std::string lastWritten_;
};

}  // namespace korvane
