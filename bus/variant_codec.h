#pragma once

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "bus/glib_ptr.h"
#include "server/variant.h"

namespace korvane {

// The bus form of a Variant: the struct "(qv)" of its type code and a
// payload whose type follows from the code (Empty and Null carry the empty
// text, a single travels widened to a double, an array is "(a(ii)a(qv))":
// the lower bound and element count of each dimension, then the elements
// with the first subscript varying fastest).

// Raises InvalidArgument for a value the bus cannot carry: an array without
// dimensions, or a typed array holding an element of another type.
GVariantPtr EncodeVariant(const Variant& value);

// Raises InvalidArgument for anything that is not a well-formed "(qv)",
// before allocating room for what it claims to hold.
Variant DecodeVariant(GVariant* value);

// The bus carries text as UTF-8 only: every invalid byte (a zero byte
// included) becomes U+FFFD.
std::string MakeValidUtf8(std::string_view text);

}  // namespace korvane
