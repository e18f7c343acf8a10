#include "support/fake_platform.h"

namespace korvane::testing_support {

class FakeTimer : public Timer {
 public:
  explicit FakeTimer(FakePlatform& platform) : platform_(platform) {}
  ~FakeTimer() override { platform_.tick_ = nullptr; }
  void SetInterval(int milliseconds) override { platform_.timerInterval_ = milliseconds; }

 private:
  FakePlatform& platform_;
};

class FakeTransfer : public Transfer {
 public:
  FakeTransfer(FakePlatform& platform, std::function<void(int)> onState)
      : platform_(platform), onState_(std::move(onState)) {}

  std::string Fetch(const std::string& url) override {
    platform_.requestedUrls.push_back(url);
    FakePlatform::Reply reply = platform_.defaultReply;
    if (!platform_.replies.empty()) {
      reply = platform_.replies.front();
      platform_.replies.pop_front();
    }
    if (reply.fails) {
      onState_(kStateError);
      Raise(ErrorKind::kInvalidArgument, "request failed");
    }
    onState_(kStateResponseCompleted);
    return reply.body;
  }
  bool StillExecuting() const override { return false; }
  long ResponseCode() const override { return 7; }
  std::string ResponseInfo() const override { return "Couldn't connect to server"; }

 private:
  FakePlatform& platform_;
  std::function<void(int)> onState_;
};

class FakePageWindow : public PageWindow {
 public:
  explicit FakePageWindow(FakePlatform& platform) : platform_(platform) {}
  void Show() override { ++platform_.shows; }
  void Hide() override {}
  void Navigate(const std::string& urlOrPath) override {
    platform_.navigations.push_back(urlOrPath);
  }

 private:
  FakePlatform& platform_;
};

void FakePlatform::Tick() {
  if (tick_ && timerInterval_ > 0) tick_();
}

std::unique_ptr<Timer> FakePlatform::CreateTimer(std::function<void()> onTick) {
  tick_ = std::move(onTick);
  return std::make_unique<FakeTimer>(*this);
}

std::unique_ptr<Transfer> FakePlatform::CreateTransfer(std::function<void(int)> onState) {
  return std::make_unique<FakeTransfer>(*this, std::move(onState));
}

std::unique_ptr<PageWindow> FakePlatform::CreatePageWindow() {
  ++windowsCreated;
  return std::make_unique<FakePageWindow>(*this);
}

void FakePlatform::Yield() {
  if (onYield) onYield();
}

void FakePlatform::MessageBox(const std::string& prompt, MessageIcon icon) {
  messages.push_back({prompt, icon});
  if (onMessage) onMessage();
}

void FakePlatform::WriteTextFile(const std::string& path, std::string_view content) {
  if (filesFail) Raise(ErrorKind::kInvalidArgument, "cannot write " + path);
  files[path] = std::string(content);
}

}  // namespace korvane::testing_support
