#include "platform/gtk/window_icon.h"

#include <cairo.h>
#include <gdk/gdk.h>

namespace korvane::gtk {
namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128};

struct Point {
  double x;
  double y;
};

// A price line that dips once and then climbs: a quote server's mark.
constexpr Point kPriceLine[] = {{0.18, 0.68}, {0.40, 0.46}, {0.56, 0.58}, {0.80, 0.28}};

// Drawn in a unit square; the caller scales it to the icon's size.
void DrawTile(cairo_t* cr) {
  constexpr double kInset = 0.04;
  constexpr double kRadius = 0.18;
  constexpr double kFar = 1.0 - kInset;
  cairo_new_sub_path(cr);
  cairo_arc(cr, kFar - kRadius, kInset + kRadius, kRadius, -G_PI / 2, 0);
  cairo_arc(cr, kFar - kRadius, kFar - kRadius, kRadius, 0, G_PI / 2);
  cairo_arc(cr, kInset + kRadius, kFar - kRadius, kRadius, G_PI / 2, G_PI);
  cairo_arc(cr, kInset + kRadius, kInset + kRadius, kRadius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_set_source_rgb(cr, 0.11, 0.35, 0.45);
  cairo_fill(cr);
}

void DrawPriceLine(cairo_t* cr) {
  cairo_move_to(cr, kPriceLine[0].x, kPriceLine[0].y);
  for (const Point& point : kPriceLine)
    cairo_line_to(cr, point.x, point.y);
  cairo_set_line_width(cr, 0.09);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
  cairo_stroke(cr);

  const Point& last = kPriceLine[G_N_ELEMENTS(kPriceLine) - 1];
  cairo_arc(cr, last.x, last.y, 0.09, 0, 2 * G_PI);
  cairo_set_source_rgb(cr, 0.96, 0.72, 0.02);
  cairo_fill(cr);
}

GdkPixbuf* DrawIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size, size);
  DrawTile(cr);
  DrawPriceLine(cr);
  cairo_destroy(cr);
  GdkPixbuf* icon = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return icon;
}

}  // namespace

GList* DrawWindowIcons() {
  GList* icons = nullptr;
  for (int size : kIconSizes) {
    if (GdkPixbuf* icon = DrawIcon(size)) icons = g_list_append(icons, icon);
  }
  return icons;
}

}  // namespace korvane::gtk
