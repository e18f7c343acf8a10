#pragma once

#include <glib.h>

#include "server/variant.h"

namespace korvane::testing_support {

// What GLib's own constructors make of a value as a "(qv)": one GVariant per
// value, put together with builders. The encoder writes the serialised form
// itself and is held to this, byte for byte. A floating reference.
GVariant* ConstructedByGLib(const Variant& value);

}  // namespace korvane::testing_support
