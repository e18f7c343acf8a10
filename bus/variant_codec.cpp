#include "bus/variant_codec.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvane {
namespace {

constexpr char kVariantType[] = "(qv)";
constexpr char kArrayPayloadType[] = "(a(ii)a(qv))";

[[noreturn]] void Malformed(const std::string& why) {
  Raise(ErrorKind::kInvalidArgument, "Malformed variant: " + why);
}

std::string CodeText(std::uint16_t code) {
  return "code " + std::to_string(code);
}

void RequirePayloadType(std::uint16_t code, GVariant* payload, const char* type) {
  if (!g_variant_is_of_type(payload, G_VARIANT_TYPE(type))) {
    Malformed(CodeText(code) + " carries a payload of type '" + g_variant_get_type_string(payload) +
              "' instead of '" + type + "'");
  }
}

// Empty and Null have no value, yet the bus needs a payload: the empty text,
// and nothing else, so that a confused sender is caught.
void RequireEmptyText(GVariant* payload) {
  gsize length = 0;
  g_variant_get_string(payload, &length);
  if (length != 0) Malformed("Empty and Null carry the empty text");
}

GVariant* EncodeEmptyText(const Variant&) {
  return g_variant_new_string("");
}

Variant DecodeEmpty(GVariant* payload) {
  RequireEmptyText(payload);
  return Variant();
}

Variant DecodeNull(GVariant* payload) {
  RequireEmptyText(payload);
  return Variant::Null();
}

GVariant* EncodeInteger(const Variant& value) {
  return g_variant_new_int16(value.AsInteger());
}

Variant DecodeInteger(GVariant* payload) {
  return Variant(static_cast<std::int16_t>(g_variant_get_int16(payload)));
}

GVariant* EncodeLong(const Variant& value) {
  return g_variant_new_int32(value.AsLong());
}

Variant DecodeLong(GVariant* payload) {
  return Variant(static_cast<std::int32_t>(g_variant_get_int32(payload)));
}

GVariant* EncodeSingle(const Variant& value) {
  return g_variant_new_double(static_cast<double>(value.AsSingle()));
}

// A single travels widened, so a double that no single widens to is not a
// single: narrowing it would hand the server another number than was sent.
Variant DecodeSingle(GVariant* payload) {
  const double number = g_variant_get_double(payload);
  if (std::isnan(number)) return Variant(std::numeric_limits<float>::quiet_NaN());
  // Narrowing a double beyond the float range is undefined, so check first.
  if (std::isfinite(number) && std::fabs(number) > std::numeric_limits<float>::max()) {
    Malformed("code 4 carries a number beyond the single range");
  }
  const float single = static_cast<float>(number);
  if (static_cast<double>(single) != number) {
    Malformed("code 4 carries a number that is not a widened single");
  }
  return Variant(single);
}

GVariant* EncodeDouble(const Variant& value) {
  return g_variant_new_double(value.AsDouble());
}

Variant DecodeDouble(GVariant* payload) {
  return Variant(g_variant_get_double(payload));
}

GVariant* EncodeString(const Variant& value) {
  return g_variant_new_string(MakeValidUtf8(value.AsString()).c_str());
}

Variant DecodeString(GVariant* payload) {
  gsize length = 0;
  const gchar* text = g_variant_get_string(payload, &length);
  return Variant(std::string(text, length));
}

GVariant* EncodeErrorValue(const Variant& value) {
  return g_variant_new_uint32(value.AsErrorCode());
}

Variant DecodeErrorValue(GVariant* payload) {
  return Variant::ErrorValue(g_variant_get_uint32(payload));
}

GVariant* EncodeBoolean(const Variant& value) {
  return g_variant_new_boolean(value.AsBoolean());
}

Variant DecodeBoolean(GVariant* payload) {
  return Variant(g_variant_get_boolean(payload) != 0);
}

struct ScalarForm {
  std::uint16_t code;
  const char* payloadType;
  GVariant* (*encode)(const Variant& value);  // a floating reference
  Variant (*decode)(GVariant* payload);       // the payload has the type above
};

constexpr ScalarForm kScalarForms[] = {
    {kVtEmpty, "s", EncodeEmptyText, DecodeEmpty},
    {kVtNull, "s", EncodeEmptyText, DecodeNull},
    {kVtInteger, "n", EncodeInteger, DecodeInteger},
    {kVtLong, "i", EncodeLong, DecodeLong},
    {kVtSingle, "d", EncodeSingle, DecodeSingle},
    {kVtDouble, "d", EncodeDouble, DecodeDouble},
    {kVtString, "s", EncodeString, DecodeString},
    {kVtError, "u", EncodeErrorValue, DecodeErrorValue},
    {kVtBoolean, "b", EncodeBoolean, DecodeBoolean},
};

const ScalarForm* FindScalarForm(std::uint16_t code) {
  for (const ScalarForm& form : kScalarForms) {
    if (form.code == code) return &form;
  }
  return nullptr;
}

// The element types an array may have: every scalar with a value, and the
// variant, whose elements may be of any type.
constexpr std::uint16_t kArrayElementTypes[] = {kVtInteger, kVtLong,  kVtSingle,  kVtDouble,
                                                kVtString,  kVtError, kVtBoolean, kVtVariant};

bool IsArrayElementType(std::uint16_t type) {
  for (std::uint16_t elementType : kArrayElementTypes) {
    if (elementType == type) return true;
  }
  return false;
}

// Ends a GVariantBuilder however the building ends.
class Builder {
 public:
  explicit Builder(const char* type) { g_variant_builder_init(&builder_, G_VARIANT_TYPE(type)); }
  ~Builder() { g_variant_builder_clear(&builder_); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void Add(GVariant* value) { g_variant_builder_add_value(&builder_, value); }
  GVariant* End() { return g_variant_builder_end(&builder_); }

 private:
  GVariantBuilder builder_;
};

GVariantPtr EncodeArray(const SafeArray& array) {
  const std::uint16_t elementType = array.ElementType();
  if (!IsArrayElementType(elementType))
    Malformed("no array has element type " + CodeText(elementType));
  if (array.Dimensions() == 0) Malformed("an array needs at least one dimension");
  Builder bounds("a(ii)");
  for (const ArrayBound& bound : array.Bounds()) {
    bounds.Add(g_variant_new("(ii)", bound.lower, bound.count));
  }
  Builder elements("a(qv)");
  for (const Variant& element : array.Elements()) {
    if (elementType != kVtVariant && element.Type() != elementType) {
      Malformed("an array of " + CodeText(elementType) + " holds an element of " +
                CodeText(element.Type()));
    }
    elements.Add(EncodeVariant(element).get());
  }
  GVariant* parts[] = {bounds.End(), elements.End()};
  return TakeVariant(g_variant_new_tuple(parts, 2));
}

GVariantPtr EncodeScalar(const Variant& value) {
  const ScalarForm* form = FindScalarForm(value.Type());
  if (form == nullptr) Malformed("no value has " + CodeText(value.Type()));
  return TakeVariant(form->encode(value));
}

// Whether the product of the counts is `elementCount`, computed only as far
// as it can still be: a claim of billions of elements in a short message is
// refused without ever being multiplied out, let alone allocated. An empty
// dimension empties the array, however long the others are.
bool CountsMatch(const std::vector<ArrayBound>& bounds, std::size_t elementCount) {
  for (const ArrayBound& bound : bounds) {
    if (bound.count == 0) return elementCount == 0;
  }
  std::size_t product = 1;
  for (const ArrayBound& bound : bounds) {
    const auto count = static_cast<std::size_t>(bound.count);
    if (product > elementCount / count) return false;
    product *= count;
  }
  return product == elementCount;
}

std::vector<ArrayBound> DecodeBounds(GVariant* list, std::size_t elementCount) {
  const std::size_t dimensions = g_variant_n_children(list);
  if (dimensions == 0) Malformed("an array needs at least one dimension");
  std::vector<ArrayBound> bounds(dimensions);
  for (std::size_t d = 0; d < dimensions; ++d) {
    g_variant_get_child(list, d, "(ii)", &bounds[d].lower, &bounds[d].count);
    const std::string which = "dimension " + std::to_string(d + 1);
    if (bounds[d].count < 0) Malformed(which + " has a negative element count");
    const std::int64_t upper = std::int64_t{bounds[d].lower} + bounds[d].count - 1;
    if (upper < std::numeric_limits<std::int32_t>::min() ||
        upper > std::numeric_limits<std::int32_t>::max()) {
      Malformed(which + " ends beyond the 32-bit range");
    }
  }
  if (!CountsMatch(bounds, elementCount)) {
    Malformed("the bounds do not describe the " + std::to_string(elementCount) +
              " elements present");
  }
  return bounds;
}

Variant DecodeArray(std::uint16_t code, GVariant* payload) {
  const auto elementType = static_cast<std::uint16_t>(code & ~kVtArray);
  if (!IsArrayElementType(elementType)) Malformed("unknown type " + CodeText(code));
  RequirePayloadType(code, payload, kArrayPayloadType);
  GVariantPtr boundList(g_variant_get_child_value(payload, 0));
  GVariantPtr elementList(g_variant_get_child_value(payload, 1));
  SafeArray array(elementType,
                  DecodeBounds(boundList.get(), g_variant_n_children(elementList.get())));
  std::vector<Variant>& elements = array.Elements();
  for (std::size_t i = 0; i < elements.size(); ++i) {
    GVariantPtr child(g_variant_get_child_value(elementList.get(), i));
    Variant element = DecodeVariant(child.get());
    if (elementType != kVtVariant && element.Type() != elementType) {
      Malformed("element " + std::to_string(i) + " of an array of " + CodeText(elementType) +
                " has " + CodeText(element.Type()));
    }
    elements[i] = std::move(element);
  }
  return Variant(std::move(array));
}

}  // namespace

GVariantPtr EncodeVariant(const Variant& value) {
  GVariantPtr payload = value.IsArray() ? EncodeArray(value.AsArray()) : EncodeScalar(value);
  return TakeVariant(g_variant_new("(qv)", value.Type(), payload.get()));
}

Variant DecodeVariant(GVariant* value) {
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE(kVariantType))) {
    Malformed(std::string("a variant is a '(qv)', not a '") + g_variant_get_type_string(value) +
              "'");
  }
  guint16 code = 0;
  GVariant* payloadRef = nullptr;
  g_variant_get(value, "(qv)", &code, &payloadRef);
  GVariantPtr payload(payloadRef);
  if ((code & kVtArray) != 0) return DecodeArray(code, payload.get());
  const ScalarForm* form = FindScalarForm(code);
  if (form == nullptr) Malformed("unknown type " + CodeText(code));
  RequirePayloadType(code, payload.get(), form->payloadType);
  return form->decode(payload.get());
}

std::string MakeValidUtf8(std::string_view text) {
  // g_utf8_make_valid returns no string at all for an empty one.
  if (text.empty()) return std::string();
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace korvane
