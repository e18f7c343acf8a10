#include "platform/gtk/page_window.h"

#include <webkit2/webkit2.h>

#include "platform/gtk/browser_view.h"

namespace korvane::gtk {
namespace {

constexpr char kCaption[] = "Quote Server Information";
constexpr int kClientWidth = 405;
constexpr int kClientHeight = 212;

gboolean HideInsteadOfClosing(GtkWidget* window, GdkEvent*, gpointer) {
  gtk_widget_hide(window);
  return TRUE;  // the close is refused: the window and its page stay
}

std::string FileUri(const std::string& path) {
  gchar* absolute = g_canonicalize_filename(path.c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  if (uri == nullptr) return path;
  std::string result = uri;
  g_free(uri);
  return result;
}

// A text with a scheme ("http:", "file:") is a URL and goes as it stands;
// anything else is a path on this machine.
std::string ToUri(const std::string& urlOrPath) {
  if (!g_path_is_absolute(urlOrPath.c_str()) && g_uri_peek_scheme(urlOrPath.c_str()) != nullptr)
    return urlOrPath;
  return FileUri(urlOrPath);
}

}  // namespace

GtkPageWindow::GtkPageWindow()
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), view_(CreateBrowserView()) {
  gtk_window_set_title(GTK_WINDOW(window_), kCaption);
  gtk_window_set_default_size(GTK_WINDOW(window_), kClientWidth, kClientHeight);
  // The window's one child is given the whole client area at every size.
  gtk_container_add(GTK_CONTAINER(window_), view_);
  gtk_widget_show(view_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(HideInsteadOfClosing), nullptr);
}

GtkPageWindow::~GtkPageWindow() {
  gtk_widget_destroy(window_);
}

void GtkPageWindow::Show() {
  gtk_window_present(GTK_WINDOW(window_));
}

void GtkPageWindow::Hide() {
  gtk_widget_hide(window_);
}

void GtkPageWindow::Navigate(const std::string& urlOrPath) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view_), ToUri(urlOrPath).c_str());
}

bool GtkPageWindow::Visible() const {
  return gtk_widget_get_visible(window_);
}

}  // namespace korvane::gtk
