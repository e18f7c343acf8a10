#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ports/platform.h"
#include "util/error.h"

namespace korvane::testing_support {

// A platform whose timer the test ticks by hand and whose transfers answer
// from a script, so that a download run can be followed step by step.
class FakePlatform : public Platform {
 public:
  struct Reply {
    std::string body;
    bool fails = false;  // the request fails with state 11
  };
  struct Message {
    std::string prompt;
    MessageIcon icon;
  };

  // Replies are taken in order; when none is left, `defaultReply`.
  std::deque<Reply> replies;
  Reply defaultReply;
  std::vector<std::string> requestedUrls;
  std::vector<Message> messages;
  std::vector<std::string> navigations;
  int windowsCreated = 0;
  int shows = 0;
  std::map<std::string, std::string> files;
  bool filesFail = false;
  // Run at every yield and inside every message box: where host calls land.
  std::function<void()> onYield;
  std::function<void()> onMessage;

  int TimerInterval() const { return timerInterval_; }
  // Fires the timer once, as the main loop would when it is due.
  void Tick();

  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTick) override;
  std::unique_ptr<Transfer> CreateTransfer(std::function<void(int)> onState) override;
  std::unique_ptr<PageWindow> CreatePageWindow() override;
  void Yield() override;
  void MessageBox(const std::string& prompt, MessageIcon icon) override;
  std::string ProgramDirectory() override { return "/fake/korvane"; }
  void WriteTextFile(const std::string& path, std::string_view content) override;

 private:
  friend class FakeTimer;
  friend class FakeTransfer;
  friend class FakePageWindow;
  std::function<void()> tick_;
  int timerInterval_ = 0;
};

}  // namespace korvane::testing_support
