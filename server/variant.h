#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "util/error.h"

namespace korvane {

// Type codes of a variant, as the host's automation convention numbers them;
// the bus carries the same numbers.
enum VarType : std::uint16_t {
  kVtEmpty = 0,
  kVtNull = 1,
  kVtInteger = 2,  // 16-bit
  kVtLong = 3,     // 32-bit
  kVtSingle = 4,
  kVtDouble = 5,
  kVtString = 8,
  kVtError = 10,
  kVtBoolean = 11,
  kVtVariant = 12,  // only as the element type of an array
  kVtArray = 0x2000,
};

// The error value a host passes for an omitted optional argument.
inline constexpr std::uint32_t kArgumentMissing = 0x80020004u;

class SafeArray;

// A value as the host hands it over or receives it: Empty, Null, a number,
// a text, an error value, a boolean, or an array. Arrays are copied by value.
class Variant {
 public:
  Variant() = default;  // Empty
  Variant(std::string text) : type_(kVtString), value_(std::move(text)) {}
  Variant(const char* text) : Variant(std::string(text)) {}
  Variant(double number) : type_(kVtDouble), value_(number) {}
  Variant(float number) : type_(kVtSingle), value_(number) {}
  Variant(std::int16_t number) : type_(kVtInteger), value_(number) {}
  Variant(std::int32_t number) : type_(kVtLong), value_(number) {}
  Variant(bool flag) : type_(kVtBoolean), value_(flag) {}
  Variant(SafeArray array);

  static Variant Null();
  static Variant ErrorValue(std::uint32_t code);
  static Variant Missing() { return ErrorValue(kArgumentMissing); }

  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&&) noexcept;
  Variant& operator=(Variant&&) noexcept;
  ~Variant();

  std::uint16_t Type() const { return type_; }
  bool IsEmpty() const { return type_ == kVtEmpty; }
  bool IsNull() const { return type_ == kVtNull; }
  bool IsString() const { return type_ == kVtString; }
  bool IsArray() const { return (type_ & kVtArray) != 0; }
  bool IsMissing() const { return type_ == kVtError && AsErrorCode() == kArgumentMissing; }

  // Typed access; each raises the type-mismatch error on another type.
  const std::string& AsString() const;
  double AsDouble() const;
  float AsSingle() const;
  std::int16_t AsInteger() const;
  std::int32_t AsLong() const;
  bool AsBoolean() const;
  std::uint32_t AsErrorCode() const;
  // Inline: a processor reaches every cell of its table through here.
  const SafeArray& AsArray() const {
    if (const auto* array = std::get_if<std::unique_ptr<SafeArray>>(&value_)) return **array;
    NotAnArray();
  }
  SafeArray& AsArray() {
    if (auto* array = std::get_if<std::unique_ptr<SafeArray>>(&value_)) return **array;
    NotAnArray();
  }

  // The value read as text: numbers written out, Empty as "", a boolean as
  // "True" or "False". Null raises invalid-use-of-Null; an error value or an
  // array raises type mismatch.
  std::string ToText() const;

  // "Empty", "Null", "String", "Double", "Variant()", "String()", ...
  std::string TypeName() const;

  friend bool operator==(const Variant& a, const Variant& b);

 private:
  [[noreturn]] void NotAnArray() const;
  // The copy of a value that is not a single, a double or a text.
  void CopyOther(const Variant& other);

  using Payload = std::variant<std::monostate, std::int16_t, std::int32_t, float, double,
                               std::string, std::uint32_t, bool, std::unique_ptr<SafeArray>>;
  Variant(std::uint16_t type, Payload value) : type_(type), value_(std::move(value)) {}

  std::uint16_t type_ = kVtEmpty;
  Payload value_;
};

// A dimension of an array: its lower bound and its element count.
struct ArrayBound {
  std::int32_t lower = 0;
  std::int32_t count = 0;
  std::int32_t Upper() const { return lower + count - 1; }
  friend bool operator==(const ArrayBound&, const ArrayBound&) = default;
};

// An array of any number of dimensions, its elements stored with the first
// subscript varying fastest. Every element of an array whose element type is
// not kVtVariant carries that element type.
class SafeArray {
 public:
  SafeArray(std::uint16_t elementType, std::vector<ArrayBound> bounds);

  std::uint16_t ElementType() const { return elementType_; }
  const std::vector<ArrayBound>& Bounds() const { return bounds_; }
  std::int32_t Dimensions() const { return static_cast<std::int32_t>(bounds_.size()); }
  // 1-based dimension; raises subscript-out-of-range when it does not exist.
  std::int32_t LowerBound(std::int32_t dimension) const;
  std::int32_t UpperBound(std::int32_t dimension) const;

  // Raise subscript-out-of-range for a subscript outside the bounds.
  Variant& At(std::int32_t first, std::int32_t second) { return elements_[Offset(first, second)]; }
  const Variant& At(std::int32_t first, std::int32_t second) const {
    return elements_[Offset(first, second)];
  }

  const std::vector<Variant>& Elements() const { return elements_; }
  std::vector<Variant>& Elements() { return elements_; }

  // Changes the element count of the last dimension, keeping the contents;
  // new elements are Empty.
  void ResizeLast(std::int32_t count);

  friend bool operator==(const SafeArray&, const SafeArray&) = default;

 private:
  // Inline: a processor reaches every cell through here.
  std::size_t Offset(std::int32_t first, std::int32_t second) const {
    if (bounds_.size() == 2) {
      const ArrayBound& a = bounds_[0];
      const ArrayBound& b = bounds_[1];
      // Widened so that bounds near the 32-bit limits cannot wrap.
      const std::int64_t i = std::int64_t{first} - a.lower;
      const std::int64_t j = std::int64_t{second} - b.lower;
      if (i >= 0 && i < a.count && j >= 0 && j < b.count) {
        return static_cast<std::size_t>(i + j * a.count);
      }
    }
    OutsideBounds(first, second);
  }
  [[noreturn]] void OutsideBounds(std::int32_t first, std::int32_t second) const;

  std::uint16_t elementType_;
  std::vector<ArrayBound> bounds_;
  std::vector<Variant> elements_;
};

// Inline, now that an array's destructor is known: a processor moves a value
// into every cell of its table.
inline Variant::Variant(Variant&&) noexcept = default;
inline Variant& Variant::operator=(Variant&&) noexcept = default;
inline Variant::~Variant() = default;

// Cells are copied inline: a host copies every cell of every table it
// reads. Only an array goes out of line, for its deep copy.
inline Variant::Variant(const Variant& other) : type_(other.type_) {
  if (const auto* single = std::get_if<float>(&other.value_)) {
    value_.emplace<float>(*single);
  } else if (const auto* number = std::get_if<double>(&other.value_)) {
    value_.emplace<double>(*number);
  } else if (const auto* text = std::get_if<std::string>(&other.value_)) {
    value_.emplace<std::string>(*text);
  } else if (!std::holds_alternative<std::monostate>(other.value_)) {
    CopyOther(other);
  }
}

}  // namespace korvane
