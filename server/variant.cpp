#include "server/variant.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "util/numbers.h"

namespace korvane {
namespace {

// "Type mismatch: a Double where a String is needed".
[[noreturn]] void Mismatch(const std::string& held, std::string_view wanted) {
  Raise(ErrorKind::kTypeMismatch, "a " + held + " where a " + std::string(wanted) + " is needed");
}

std::string BoundsText(const std::vector<ArrayBound>& bounds) {
  std::string text = "(";
  for (const ArrayBound& bound : bounds) {
    if (text.size() > 1) text += ", ";
    text += std::to_string(bound.lower) + " to " + std::to_string(bound.Upper());
  }
  return text + ")";
}

std::string ShortestText(auto number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";
  char buffer[64];
  auto [end, ec] = WriteShortest(buffer, buffer + sizeof buffer, number);
  if (ec != std::errc()) Raise(ErrorKind::kTypeMismatch, "a number too long to write");
  return std::string(buffer, end);
}

// The value a fresh element of a typed array starts with.
Variant DefaultElement(std::uint16_t elementType) {
  switch (elementType) {
    case kVtInteger:
      return Variant(std::int16_t{0});
    case kVtLong:
      return Variant(std::int32_t{0});
    case kVtSingle:
      return Variant(0.0f);
    case kVtDouble:
      return Variant(0.0);
    case kVtString:
      return Variant(std::string());
    case kVtBoolean:
      return Variant(false);
    case kVtError:
      return Variant::ErrorValue(0);
    default:
      return Variant();
  }
}

// Grows or cuts `elements` to `count`, new elements taking the default of
// `elementType`. An Empty default is the plain default construction, which
// spares a copy per element of a large table.
void ResizeElements(std::vector<Variant>& elements, std::size_t count, std::uint16_t elementType) {
  const Variant fresh = DefaultElement(elementType);
  if (fresh.IsEmpty()) {
    elements.resize(count);
  } else {
    elements.resize(count, fresh);
  }
}

std::string BaseTypeName(std::uint16_t type) {
  switch (type) {
    case kVtEmpty:
      return "Empty";
    case kVtNull:
      return "Null";
    case kVtInteger:
      return "Integer";
    case kVtLong:
      return "Long";
    case kVtSingle:
      return "Single";
    case kVtDouble:
      return "Double";
    case kVtString:
      return "String";
    case kVtError:
      return "Error";
    case kVtBoolean:
      return "Boolean";
    case kVtVariant:
      return "Variant";
    default:
      return "Unknown";
  }
}

}  // namespace

Variant::Variant(SafeArray array)
    : type_(static_cast<std::uint16_t>(kVtArray | array.ElementType())),
      value_(std::make_unique<SafeArray>(std::move(array))) {}

Variant Variant::Null() {
  return Variant(kVtNull, std::monostate{});
}

Variant Variant::ErrorValue(std::uint32_t code) {
  return Variant(kVtError, code);
}

void Variant::CopyOther(const Variant& other) {
  if (const auto* array = std::get_if<std::unique_ptr<SafeArray>>(&other.value_)) {
    value_ = std::make_unique<SafeArray>(**array);
  } else {
    std::visit(
        [this](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (!std::is_same_v<T, std::unique_ptr<SafeArray>>) value_ = value;
        },
        other.value_);
  }
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) *this = Variant(other);
  return *this;
}

const std::string& Variant::AsString() const {
  if (const auto* text = std::get_if<std::string>(&value_)) return *text;
  Mismatch(TypeName(), "String");
}

double Variant::AsDouble() const {
  if (const auto* number = std::get_if<double>(&value_)) return *number;
  Mismatch(TypeName(), "Double");
}

float Variant::AsSingle() const {
  if (const auto* number = std::get_if<float>(&value_)) return *number;
  Mismatch(TypeName(), "Single");
}

std::int16_t Variant::AsInteger() const {
  if (const auto* number = std::get_if<std::int16_t>(&value_)) return *number;
  Mismatch(TypeName(), "Integer");
}

std::int32_t Variant::AsLong() const {
  if (const auto* number = std::get_if<std::int32_t>(&value_)) return *number;
  Mismatch(TypeName(), "Long");
}

bool Variant::AsBoolean() const {
  if (const auto* flag = std::get_if<bool>(&value_)) return *flag;
  Mismatch(TypeName(), "Boolean");
}

std::uint32_t Variant::AsErrorCode() const {
  if (const auto* code = std::get_if<std::uint32_t>(&value_)) return *code;
  Mismatch(TypeName(), "Error");
}

void Variant::NotAnArray() const {
  Mismatch(TypeName(), "array");
}

std::string Variant::ToText() const {
  switch (type_) {
    case kVtEmpty:
      return std::string();
    case kVtNull:
      Raise(ErrorKind::kInvalidUseOfNull, "Null where a text is needed");
    case kVtInteger:
      return std::to_string(AsInteger());
    case kVtLong:
      return std::to_string(AsLong());
    case kVtSingle:
      return ShortestText(AsSingle());
    case kVtDouble:
      return ShortestText(AsDouble());
    case kVtString:
      return AsString();
    case kVtBoolean:
      return AsBoolean() ? "True" : "False";
    default:
      Mismatch(TypeName(), "String");
  }
}

std::string Variant::TypeName() const {
  if (IsArray()) return BaseTypeName(type_ & ~kVtArray) + "()";
  return BaseTypeName(type_);
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.type_ != b.type_) return false;
  if (a.IsArray()) return a.AsArray() == b.AsArray();
  return a.value_ == b.value_;
}

SafeArray::SafeArray(std::uint16_t elementType, std::vector<ArrayBound> bounds)
    : elementType_(elementType), bounds_(std::move(bounds)) {
  std::size_t total = bounds_.empty() ? 0 : 1;
  for (const ArrayBound& bound : bounds_) {
    // The upper bound must be a 32-bit value too.
    if (bound.count < 0 || std::int64_t{bound.lower} + bound.count - 1 > INT32_MAX) {
      Raise(ErrorKind::kSubscriptOutOfRange, "no array of " + std::to_string(bound.count) +
                                                 " elements from " + std::to_string(bound.lower));
    }
    total *= static_cast<std::size_t>(bound.count);
  }
  ResizeElements(elements_, total, elementType_);
}

std::int32_t SafeArray::LowerBound(std::int32_t dimension) const {
  if (dimension < 1 || dimension > Dimensions()) {
    Raise(ErrorKind::kSubscriptOutOfRange,
          "no dimension " + std::to_string(dimension) + " in " + BoundsText(bounds_));
  }
  return bounds_[dimension - 1].lower;
}

std::int32_t SafeArray::UpperBound(std::int32_t dimension) const {
  LowerBound(dimension);
  return bounds_[dimension - 1].Upper();
}

void SafeArray::OutsideBounds(std::int32_t first, std::int32_t second) const {
  if (Dimensions() != 2) {
    Raise(ErrorKind::kSubscriptOutOfRange, "two subscripts for " + BoundsText(bounds_));
  }
  Raise(ErrorKind::kSubscriptOutOfRange, "(" + std::to_string(first) + ", " +
                                             std::to_string(second) + ") outside " +
                                             BoundsText(bounds_));
}

void SafeArray::ResizeLast(std::int32_t count) {
  if (bounds_.empty() || count < 0) {
    Raise(ErrorKind::kSubscriptOutOfRange,
          "resizing " + BoundsText(bounds_) + " to " + std::to_string(count) + " elements");
  }
  std::size_t stride = 1;
  for (std::size_t d = 0; d + 1 < bounds_.size(); ++d)
    stride *= bounds_[d].count;
  // The bound changes only once the elements are there, so a resize that
  // raises leaves the array as it was.
  ResizeElements(elements_, stride * static_cast<std::size_t>(count), elementType_);
  bounds_.back().count = count;
}

}  // namespace korvane
