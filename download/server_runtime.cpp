#include "download/server_runtime.h"

#include "download/frm_inet.h"
#include "sites/site_table.h"

namespace korvane {

// The page services of the process: files through the platform, and one
// more download window, created on first use, that only ever shows pages.
class ServerRuntime::SharedPages : public PageServices {
 public:
  explicit SharedPages(Platform& platform) : platform_(platform) {}

  std::string ProgramDirectory() override { return platform_.ProgramDirectory(); }

  void WriteTextFile(const std::string& path, std::string_view content) override {
    platform_.WriteTextFile(path, content);
  }

  void ShowInfoWindow() override { Window().Show(); }

  void NavigateInfoWindow(const std::string& path) override { Window().Navigate(path); }

 private:
  frmInet& Window() {
    // Nobody listens to this window: its status texts reach no one.
    if (!window_) window_ = std::make_shared<frmInet>(platform_, nullptr);
    return *window_;
  }

  Platform& platform_;
  std::shared_ptr<frmInet> window_;
};

ServerRuntime::ServerRuntime(Platform& platform)
    : platform_(platform), pages_(std::make_unique<SharedPages>(platform)) {}

ServerRuntime::~ServerRuntime() = default;

std::unique_ptr<QuoteServer> ServerRuntime::CreateQuoteServer(QuoteServerEvents& host) {
  return std::make_unique<QuoteServer>(
      host,
      [this](DownloadWindowEvents& events) {
        return std::make_shared<frmInet>(platform_, &events);
      },
      [this](std::int32_t webSite) { return CreateProcessor(webSite, *pages_); });
}

}  // namespace korvane
