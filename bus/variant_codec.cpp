#include "bus/variant_codec.h"

#include <cmath>
#include <cstdint>
#include <cstring>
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

Variant DecodeEmpty(GVariant* payload) {
  RequireEmptyText(payload);
  return Variant();
}

Variant DecodeNull(GVariant* payload) {
  RequireEmptyText(payload);
  return Variant::Null();
}

Variant DecodeInteger(GVariant* payload) {
  return Variant(static_cast<std::int16_t>(g_variant_get_int16(payload)));
}

Variant DecodeLong(GVariant* payload) {
  return Variant(static_cast<std::int32_t>(g_variant_get_int32(payload)));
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

Variant DecodeDouble(GVariant* payload) {
  return Variant(g_variant_get_double(payload));
}

Variant DecodeString(GVariant* payload) {
  gsize length = 0;
  const gchar* text = g_variant_get_string(payload, &length);
  return Variant(std::string(text, length));
}

Variant DecodeErrorValue(GVariant* payload) {
  return Variant::ErrorValue(g_variant_get_uint32(payload));
}

Variant DecodeBoolean(GVariant* payload) {
  return Variant(g_variant_get_boolean(payload) != 0);
}

struct ScalarForm {
  std::uint16_t code;
  const char* payloadType;
  Variant (*decode)(GVariant* payload);  // the payload has the type above
};

constexpr ScalarForm kScalarForms[] = {
    {kVtEmpty, "s", DecodeEmpty},     {kVtNull, "s", DecodeNull},
    {kVtInteger, "n", DecodeInteger}, {kVtLong, "i", DecodeLong},
    {kVtSingle, "d", DecodeSingle},   {kVtDouble, "d", DecodeDouble},
    {kVtString, "s", DecodeString},   {kVtError, "u", DecodeErrorValue},
    {kVtBoolean, "b", DecodeBoolean},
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

// The encoder writes GVariant's serialised form itself, in one buffer,
// instead of building a GVariant per value: a quote table has a hundred
// thousand cells and more, and a tree of that many small objects costs ten
// times the memory and time of its bytes. The layout rules, in short:
// - a value is aligned to its type's alignment (q: 2, i and u: 4, d and
//   any container holding a "v" or a "d": 8; s, b: 1), relative to the
//   start of the buffer, which works because every container starts at a
//   multiple of its own alignment;
// - "v" is its child's bytes, a zero byte, then the child's type string;
// - "(qv)" is the q, padding to 8, the v, with no offset (the v is last);
// - "a(ii)" is its elements side by side, eight bytes each;
// - "a(qv)" is its elements, each aligned to 8, then the end of each element
//   relative to the array's start, as framing offsets;
// - "(a(ii)a(qv))" is the bounds array, padding to 8, the elements array,
//   then one framing offset: where the bounds array ends;
// - a framing offset is 1, 2, 4 or 8 bytes wide, the least that lets the
//   container's whole size, offsets included, fit.
// The codec tests hold every type code of this writer to the bytes that
// GLib's own constructors give.
class Serialiser {
 public:
  explicit Serialiser(std::size_t expectedSize) { out_.reserve(expectedSize); }

  std::string Take() { return std::move(out_); }

  void Variant(const korvane::Variant& value) {
    Align(8);
    Put<std::uint16_t>(value.Type());
    Align(8);
    if (value.IsArray()) {
      ArrayPayload(value.AsArray());
      TypeString(kArrayPayloadType);
      return;
    }
    switch (value.Type()) {
      case kVtEmpty:
      case kVtNull:
        Text("");
        TypeString("s");
        return;
      case kVtInteger:
        Put<std::int16_t>(value.AsInteger());
        TypeString("n");
        return;
      case kVtLong:
        Put<std::int32_t>(value.AsLong());
        TypeString("i");
        return;
      case kVtSingle:
        Put<double>(static_cast<double>(value.AsSingle()));
        TypeString("d");
        return;
      case kVtDouble:
        Put<double>(value.AsDouble());
        TypeString("d");
        return;
      case kVtString:
        Text(value.AsString());
        TypeString("s");
        return;
      case kVtError:
        Put<std::uint32_t>(value.AsErrorCode());
        TypeString("u");
        return;
      case kVtBoolean:
        Put<std::uint8_t>(value.AsBoolean() ? 1 : 0);
        TypeString("b");
        return;
      default:
        Malformed("no value has " + CodeText(value.Type()));
    }
  }

 private:
  void ArrayPayload(const SafeArray& array) {
    const std::uint16_t elementType = array.ElementType();
    if (!IsArrayElementType(elementType))
      Malformed("no array has element type " + CodeText(elementType));
    if (array.Dimensions() == 0) Malformed("an array needs at least one dimension");
    const std::size_t start = out_.size();
    for (const ArrayBound& bound : array.Bounds()) {
      Align(4);
      Put<std::int32_t>(bound.lower);
      Put<std::int32_t>(bound.count);
    }
    const std::size_t boundsEnd = out_.size() - start;
    Align(8);
    const std::size_t elementsStart = out_.size();
    std::vector<std::size_t> ends;
    ends.reserve(array.Elements().size());
    for (const korvane::Variant& element : array.Elements()) {
      if (elementType != kVtVariant && element.Type() != elementType) {
        Malformed("an array of " + CodeText(elementType) + " holds an element of " +
                  CodeText(element.Type()));
      }
      Variant(element);
      ends.push_back(out_.size() - elementsStart);
    }
    FramingOffsets(elementsStart, ends);
    FramingOffsets(start, {boundsEnd});
  }

  // Appends the ends of a container's parts, each as wide as the whole
  // container's size calls for.
  void FramingOffsets(std::size_t containerStart, const std::vector<std::size_t>& ends) {
    if (ends.empty()) return;
    const std::size_t body = out_.size() - containerStart;
    const std::size_t width = OffsetWidth(body, ends.size());
    for (std::size_t end : ends) {
      for (std::size_t byte = 0; byte < width; ++byte)
        out_ += static_cast<char>((end >> (8 * byte)) & 0xFF);  // always little-endian
    }
  }

  static std::size_t OffsetWidth(std::size_t body, std::size_t count) {
    if (body + count <= 0xFF) return 1;
    if (body + 2 * count <= 0xFFFF) return 2;
    if (body + 4 * count <= 0xFFFFFFFFu) return 4;
    return 8;
  }

  // The bus carries text as UTF-8 without zero bytes; anything else is
  // mended first.
  void Text(std::string_view text) {
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
      out_.append(text);
    } else {
      out_.append(MakeValidUtf8(text));
    }
    out_ += '\0';
  }

  void TypeString(std::string_view type) {
    out_ += '\0';
    out_.append(type);
  }

  template <typename T>
  void Put(T value) {
    Align(sizeof(T));
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // serialised values are in the machine's order
    out_.append(bytes, sizeof(T));
  }

  void Align(std::size_t alignment) {
    out_.append((alignment - out_.size() % alignment) % alignment, '\0');
  }

  std::string out_;
};

// Room for the serialised form of a table of short cells, so that the buffer
// is not copied over and over as it grows; pages it does not use are never
// touched.
std::size_t ExpectedSize(const Variant& value) {
  constexpr std::size_t kBytesPerCell = 32;
  return 64 + (value.IsArray() ? value.AsArray().Elements().size() * kBytesPerCell : 0);
}

std::string SerialisedVariant(const Variant& value) {
  Serialiser serialiser(ExpectedSize(value));
  serialiser.Variant(value);
  return serialiser.Take();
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
  auto* data = new std::string(SerialisedVariant(value));
  GBytes* bytes = g_bytes_new_with_free_func(
      data->data(), data->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
      data);
  // Trusted: the writer only ever writes the normal form.
  GVariant* variant = g_variant_new_from_bytes(G_VARIANT_TYPE(kVariantType), bytes, TRUE);
  g_bytes_unref(bytes);
  return TakeVariant(variant);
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
