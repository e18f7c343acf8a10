#pragma once

#include <gtk/gtk.h>

namespace korvane::gtk {

// A browser view for pages that came from outside: it shows them as they
// were sent but runs nothing of them. No script, plug-in or applet runs, a
// page opened from a file reads no other file, and a page can open no new
// window and start no download. Its traffic takes the proxy of the
// environment, as the server's own requests do, and it keeps nothing on disk.
GtkWidget* CreateBrowserView();

}  // namespace korvane::gtk
