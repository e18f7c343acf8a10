#pragma once

#include <gio/gio.h>

#include <memory>

namespace korvane {

// Owners for the GLib references that the bus code holds, so that a raised
// error on the way cannot leak them.
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Takes over a value fresh from a g_variant_new_* call (a floating
// reference) or one returned with a full reference (g_variant_get_child_value,
// g_variant_parse). g_variant_take_ref, not g_variant_ref_sink: sinking a
// full reference would add a second one that nobody drops.
inline GVariantPtr TakeVariant(GVariant* value) {
  return GVariantPtr(g_variant_take_ref(value));
}

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A reference of one's own to an object that someone else holds.
template <typename T>
GObjectPtr<T> RefObject(T* object) {
  return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

}  // namespace korvane
