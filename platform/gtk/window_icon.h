#pragma once

#include <glib.h>

namespace korvane::gtk {

// The program's icon, drawn at run time so that no image file has to be
// found or installed: a list of GdkPixbuf in the sizes window systems ask
// for. The caller owns the list and its pixbufs.
GList* DrawWindowIcons();

}  // namespace korvane::gtk
