// The encoder writes GVariant's serialised form itself. These tests build
// the same values with GLib's own constructors and hold the two to the same
// bytes, for every type code, for arrays whose size crosses each width of
// the framing offsets, and for a whole quote table.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bus/variant_codec.h"
#include "support/glib_constructed.h"

namespace korvane {
namespace {

using testing_support::ConstructedByGLib;

std::string Bytes(GVariant* value) {
  return std::string(static_cast<const char*>(g_variant_get_data(value)),
                     g_variant_get_size(value));
}

void ExpectSameBytes(const Variant& value) {
  const GVariantPtr expected = TakeVariant(ConstructedByGLib(value));
  const GVariantPtr written = EncodeVariant(value);
  ASSERT_TRUE(g_variant_is_of_type(written.get(), G_VARIANT_TYPE("(qv)")));
  ASSERT_EQ(Bytes(written.get()), Bytes(expected.get()));
  EXPECT_TRUE(g_variant_is_normal_form(written.get()));
  EXPECT_TRUE(DecodeVariant(written.get()) == value);
}

Variant Array(std::uint16_t elementType, std::vector<ArrayBound> bounds,
              std::vector<Variant> elements) {
  SafeArray array(elementType, std::move(bounds));
  array.Elements() = std::move(elements);
  return Variant(std::move(array));
}

// One value of each scalar type code, with the corners of each range.
std::vector<Variant> Scalars() {
  return {
      Variant(),
      Variant::Null(),
      Variant(std::int16_t{-32768}),
      Variant(std::int16_t{32767}),
      Variant(std::int32_t{-2147483647 - 1}),
      Variant(std::int32_t{2147483647}),
      Variant(0.1f),
      Variant(-std::numeric_limits<float>::infinity()),
      Variant(std::numeric_limits<float>::denorm_min()),
      Variant(0.1),
      Variant(-0.0),
      Variant(std::numeric_limits<double>::max()),
      Variant(""),
      Variant("T:ABC"),
      Variant("Z\xC3\xBCrich \xE2\x82\xAC"),
      Variant(std::string(300, 'x')),
      Variant::ErrorValue(0x80020004u),
      Variant(true),
      Variant(false),
  };
}

TEST(VariantSerialiser, WritesEveryScalarTypeAsGLibDoes) {
  for (const Variant& value : Scalars()) {
    SCOPED_TRACE(value.TypeName());
    ExpectSameBytes(value);
  }
}

TEST(VariantSerialiser, MendsTextThatIsNotUtf8AsGLibDoes) {
  for (const std::string& text :
       {std::string("a\xFF"
                    "b"),
        std::string("a\0b", 3), std::string("\xC3"), std::string("\xED\xA0\x80")}) {
    const GVariantPtr expected = TakeVariant(ConstructedByGLib(Variant(text)));
    EXPECT_EQ(Bytes(EncodeVariant(Variant(text)).get()), Bytes(expected.get()));
  }
}

TEST(VariantSerialiser, WritesArraysOfEveryElementTypeAsGLibDoes) {
  const std::vector<std::pair<std::uint16_t, Variant>> elements = {
      {kVtInteger, Variant(std::int16_t{-2})},
      {kVtLong, Variant(std::int32_t{7})},
      {kVtSingle, Variant(2.5f)},
      {kVtDouble, Variant(-3.0)},
      {kVtString, Variant("in")},
      {kVtError, Variant::ErrorValue(5)},
      {kVtBoolean, Variant(true)},
      {kVtVariant, Variant::Null()},
  };
  for (const auto& [type, element] : elements) {
    SCOPED_TRACE(type);
    for (std::int32_t count : {0, 1, 2, 3, 7}) {
      ExpectSameBytes(Array(type, {{0, count}}, std::vector<Variant>(count, element)));
      ExpectSameBytes(Array(type, {{1, 1}, {-1, count}}, std::vector<Variant>(count, element)));
    }
  }
}

TEST(VariantSerialiser, WritesMixedAndNestedArraysAsGLibDoes) {
  std::vector<Variant> mixed = Scalars();
  mixed.push_back(Array(kVtString, {{1, 1}}, {Variant("in")}));
  mixed.push_back(Array(kVtVariant, {{0, 0}}, {}));
  mixed.push_back(Array(kVtVariant, {{0, 2}},
                        {Array(kVtDouble, {{0, 1}}, {Variant(1.0)}), Variant(std::int16_t{3})}));
  const auto count = static_cast<std::int32_t>(mixed.size());
  ExpectSameBytes(Array(kVtVariant, {{0, count}}, mixed));
  ExpectSameBytes(Array(kVtVariant, {{0, 1}, {0, 1}, {0, count}}, mixed));
}

// The framing offsets take 1, 2, 4 bytes as the array grows past 255 and
// 65,535 bytes; each step is met on both sides.
TEST(VariantSerialiser, WritesEveryWidthOfFramingOffsetsAsGLibDoes) {
  for (std::int32_t count = 1; count <= 40; ++count) {
    ExpectSameBytes(Array(kVtString, {{0, count}}, std::vector<Variant>(count, Variant("ab"))));
  }
  for (std::int32_t count = 2450; count <= 2600; count += 3) {
    ExpectSameBytes(Array(kVtVariant, {{0, count}}, std::vector<Variant>(count, Variant(1.5))));
  }
  for (std::size_t length = 200; length <= 300; ++length) {
    ExpectSameBytes(Array(kVtString, {{0, 1}}, {Variant(std::string(length, 'q'))}));
  }
  for (std::size_t length = 65400; length <= 65560; length += 3) {
    ExpectSameBytes(Array(kVtString, {{0, 1}}, {Variant(std::string(length, 'q'))}));
  }
}

// A quote table the size of a big Yahoo reply: 21 fields by 2,001 rows.
TEST(VariantSerialiser, WritesAQuoteTableAsGLibDoes) {
  SafeArray table(kVtVariant, {{1, 21}, {0, 2001}});
  for (std::int32_t row = 0; row <= 2000; ++row) {
    for (std::int32_t field = 1; field <= 21; ++field) {
      Variant& cell = table.At(field, row);
      switch ((row * 21 + field) % 5) {
        case 0:
          cell = Variant("T:ABC" + std::to_string(row));
          break;
        case 1:
          cell = Variant(static_cast<float>(row) / 8.0f);
          break;
        case 2:
          cell = Variant(static_cast<double>(field) * 1.001);
          break;
        case 3:
          cell = Variant::Null();
          break;
        default:
          break;  // stays Empty
      }
    }
  }
  ExpectSameBytes(Variant(std::move(table)));
}

}  // namespace
}  // namespace korvane
