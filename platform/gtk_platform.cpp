#include "platform/gtk_platform.h"

#include <glib.h>

#include "platform/headless.h"

namespace korvane {
namespace {

class GtkModulePageWindow final : public PageWindow {
 public:
  GtkModulePageWindow(const KorvaneGtkModule& module, KorvaneGtkWindow* window)
      : module_(module), window_(window) {}
  ~GtkModulePageWindow() override { module_.DestroyPageWindow(window_); }

  GtkModulePageWindow(const GtkModulePageWindow&) = delete;
  GtkModulePageWindow& operator=(const GtkModulePageWindow&) = delete;

  void Show() override { module_.ShowPageWindow(window_); }
  void Hide() override { module_.HidePageWindow(window_); }
  void Navigate(const std::string& urlOrPath) override {
    module_.NavigatePageWindow(window_, urlOrPath.c_str());
  }

 private:
  const KorvaneGtkModule& module_;
  KorvaneGtkWindow* window_;
};

}  // namespace

// A window that GTK failed to make (the module has said why on standard
// error) leaves the caller with the headless form: its pages are still
// written to files, and the server goes on.
std::unique_ptr<PageWindow> GtkPlatform::CreatePageWindow() {
  KorvaneGtkWindow* window = module_.CreatePageWindow();
  if (window == nullptr) return std::make_unique<HeadlessPageWindow>();
  return std::make_unique<GtkModulePageWindow>(module_, window);
}

void GtkPlatform::ShowMessageBox(const std::string& prompt, MessageIcon icon) {
  module_.MessageBox(prompt.c_str(), icon == MessageIcon::kWarning ? 1 : 0);
}

void GtkPlatform::WaitForWindowsClosed() {
  while (module_.VisiblePageWindows() > 0)
    g_main_context_iteration(nullptr, TRUE);
}

}  // namespace korvane
