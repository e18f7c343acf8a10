#pragma once

#include "platform/glib_platform.h"
#include "platform/gtk_module_abi.h"

namespace korvane {

// The GLib platform with real windows: page windows and message boxes come
// from the GTK module, which must already have opened the display. Timers,
// transfers and files stay those of the GLib platform; GTK runs on the same
// default main context, so a yield dispatches window events too.
class GtkPlatform final : public GLibPlatform {
 public:
  GtkPlatform(const KorvaneGtkModule& module, PageFiles pages, std::chrono::seconds requestTimeout)
      : GLibPlatform(pages, requestTimeout), module_(module) {}

  std::unique_ptr<PageWindow> CreatePageWindow() override;
  void WaitForWindowsClosed() override;

 protected:
  void ShowMessageBox(const std::string& prompt, MessageIcon icon) override;

 private:
  const KorvaneGtkModule& module_;
};

}  // namespace korvane
