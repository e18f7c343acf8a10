#pragma once

#include <gtk/gtk.h>

#include <string>

namespace korvane::gtk {

// The window that shows pages: "Quote Server Information", a client area of
// 405 by 212 pixels that the browser view fills at every size, hidden until
// shown. A close request only hides it, so that it comes back as it was.
class GtkPageWindow {
 public:
  GtkPageWindow();
  ~GtkPageWindow();

  GtkPageWindow(const GtkPageWindow&) = delete;
  GtkPageWindow& operator=(const GtkPageWindow&) = delete;

  void Show();  // not modal
  void Hide();
  void Navigate(const std::string& urlOrPath);
  bool Visible() const;

 private:
  GtkWidget* window_;
  GtkWidget* view_;
};

}  // namespace korvane::gtk
