#include "support/glib_constructed.h"

#include "bus/variant_codec.h"

namespace korvane::testing_support {
namespace {

GVariant* ConstructedPayload(const Variant& value) {
  switch (value.Type()) {
    case kVtEmpty:
    case kVtNull:
      return g_variant_new_string("");
    case kVtInteger:
      return g_variant_new_int16(value.AsInteger());
    case kVtLong:
      return g_variant_new_int32(value.AsLong());
    case kVtSingle:
      return g_variant_new_double(static_cast<double>(value.AsSingle()));
    case kVtDouble:
      return g_variant_new_double(value.AsDouble());
    case kVtString:
      return g_variant_new_string(MakeValidUtf8(value.AsString()).c_str());
    case kVtError:
      return g_variant_new_uint32(value.AsErrorCode());
    case kVtBoolean:
      return g_variant_new_boolean(value.AsBoolean());
    default:
      break;
  }
  const SafeArray& array = value.AsArray();
  GVariantBuilder bounds;
  g_variant_builder_init(&bounds, G_VARIANT_TYPE("a(ii)"));
  for (const ArrayBound& bound : array.Bounds())
    g_variant_builder_add_value(&bounds, g_variant_new("(ii)", bound.lower, bound.count));
  GVariantBuilder elements;
  g_variant_builder_init(&elements, G_VARIANT_TYPE("a(qv)"));
  for (const Variant& element : array.Elements())
    g_variant_builder_add_value(&elements, ConstructedByGLib(element));
  GVariant* parts[] = {g_variant_builder_end(&bounds), g_variant_builder_end(&elements)};
  return g_variant_new_tuple(parts, 2);
}

}  // namespace

GVariant* ConstructedByGLib(const Variant& value) {
  return g_variant_new("(qv)", value.Type(), ConstructedPayload(value));
}

}  // namespace korvane::testing_support
