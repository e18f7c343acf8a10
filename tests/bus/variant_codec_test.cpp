#include "bus/variant_codec.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace korvane {
namespace {

// A "(qv)" value written in the GVariant text format.
GVariantPtr Parse(const std::string& text) {
  GError* error = nullptr;
  GVariant* value = g_variant_parse(G_VARIANT_TYPE("(qv)"), text.c_str(), nullptr, nullptr, &error);
  if (value == nullptr) {
    const GErrorPtr owned(error);
    ADD_FAILURE() << "cannot parse " << text << ": " << owned->message;
    return TakeVariant(g_variant_new("(qv)", 0, g_variant_new_string("")));
  }
  return TakeVariant(value);
}

std::string Print(GVariant* value) {
  gchar* text = g_variant_print(value, TRUE);
  std::string result(text);
  g_free(text);
  return result;
}

Variant Array(std::uint16_t elementType, std::vector<ArrayBound> bounds,
              std::vector<Variant> elements) {
  SafeArray array(elementType, std::move(bounds));
  array.Elements() = std::move(elements);
  return Variant(std::move(array));
}

struct Form {
  const char* what;
  Variant value;
  const char* wire;
};

// Every type code with the payload the bus carries for it.
const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"Empty", Variant(), "(uint16 0, <''>)"},
      {"Null", Variant::Null(), "(uint16 1, <''>)"},
      {"Integer", Variant(std::int16_t{-32768}), "(uint16 2, <int16 -32768>)"},
      {"Long", Variant(std::int32_t{2147483647}), "(uint16 3, <2147483647>)"},
      {"Single", Variant(1.5f), "(uint16 4, <1.5>)"},
      {"Single widened exactly", Variant(0.1f), "(uint16 4, <0.10000000149011612>)"},
      {"Single infinity", Variant(-std::numeric_limits<float>::infinity()), "(uint16 4, <-inf>)"},
      {"Double", Variant(0.1), "(uint16 5, <0.10000000000000001>)"},
      {"String", Variant("Z\xC3\xBCrich \xE2\x82\xAC"), "(uint16 8, <'Zürich €'>)"},
      {"Empty string", Variant(""), "(uint16 8, <''>)"},
      {"Error", Variant::Missing(), "(uint16 10, <uint32 2147614724>)"},
      {"Boolean true", Variant(true), "(uint16 11, <true>)"},
      {"Boolean false", Variant(false), "(uint16 11, <false>)"},
      {"Integer array",
       Array(kVtInteger, {{0, 2}}, {Variant(std::int16_t{1}), Variant(std::int16_t{-2})}),
       "(uint16 8194, <([(0, 2)], [(uint16 2, <int16 1>), (2, <int16 -2>)])>)"},
      {"Long array", Array(kVtLong, {{-1, 1}}, {Variant(std::int32_t{7})}),
       "(uint16 8195, <([(-1, 1)], [(uint16 3, <7>)])>)"},
      {"Single array", Array(kVtSingle, {{0, 1}}, {Variant(2.5f)}),
       "(uint16 8196, <([(0, 1)], [(uint16 4, <2.5>)])>)"},
      {"Double array", Array(kVtDouble, {{0, 1}}, {Variant(-3.0)}),
       "(uint16 8197, <([(0, 1)], [(uint16 5, <-3.0>)])>)"},
      {"String array", Array(kVtString, {{0, 2}}, {Variant("A"), Variant("")}),
       "(uint16 8200, <([(0, 2)], [(uint16 8, <'A'>), (8, <''>)])>)"},
      {"Error array", Array(kVtError, {{0, 1}}, {Variant::ErrorValue(5)}),
       "(uint16 8202, <([(0, 1)], [(uint16 10, <uint32 5>)])>)"},
      {"Boolean array", Array(kVtBoolean, {{0, 1}}, {Variant(true)}),
       "(uint16 8203, <([(0, 1)], [(uint16 11, <true>)])>)"},
      {"Variant array of every kind",
       Array(kVtVariant, {{0, 3}}, {Variant(), Variant::Null(), Variant("x")}),
       "(uint16 8204, <([(0, 3)], [(uint16 0, <''>), (1, <''>), (8, <'x'>)])>)"},
      {"Empty array", Array(kVtVariant, {{0, 0}}, {}), "(uint16 8204, <([(0, 0)], @a(qv) [])>)"},
      {"Empty symbol list", Array(kVtVariant, {{0, 1}, {0, 0}}, {}),
       "(uint16 8204, <([(0, 1), (0, 0)], @a(qv) [])>)"},
      {"Empty last dimension after a long one", Array(kVtString, {{0, 5}, {1, 0}}, {}),
       "(uint16 8200, <([(0, 5), (1, 0)], @a(qv) [])>)"},
      {"Nested array", Array(kVtVariant, {{0, 1}}, {Array(kVtString, {{1, 1}}, {Variant("in")})}),
       "(uint16 8204, <([(0, 1)], [(uint16 8200, <([(1, 1)], [(uint16 8, <'in'>)])>)])>)"},
  };
  return forms;
}

TEST(EncodeVariant, WritesEveryTypeInItsBusForm) {
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    const GVariantPtr expected = Parse(form.wire);
    const GVariantPtr encoded = EncodeVariant(form.value);
    EXPECT_TRUE(g_variant_equal(encoded.get(), expected.get()))
        << Print(encoded.get()) << " is not " << form.wire;
  }
}

TEST(DecodeVariant, ReadsEveryTypeFromItsBusForm) {
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.what);
    const Variant decoded = DecodeVariant(Parse(form.wire).get());
    EXPECT_EQ(decoded.Type(), form.value.Type());
    EXPECT_TRUE(decoded == form.value) << decoded.TypeName();
  }
}

TEST(DecodeVariant, ReadsASingleNaN) {
  const GVariantPtr wire =
      TakeVariant(g_variant_new("(qv)", kVtSingle, g_variant_new_double(std::nan(""))));
  const Variant decoded = DecodeVariant(wire.get());
  EXPECT_TRUE(std::isnan(decoded.AsSingle()));
}

TEST(DecodeVariant, ReadsASymbolArrayWithTheSymbolsInTheSecondSubscript) {
  const Variant symbols =
      DecodeVariant(Parse("(uint16 0x200C, <([(0, 1), (0, 3)],"
                          " [(uint16 8, <'T:ABC'>), (8, <'Q:MSFT'>), (8, <'Z:IBM'>)])>)")
                        .get());
  EXPECT_EQ(symbols.TypeName(), "Variant()");
  const SafeArray& array = symbols.AsArray();
  ASSERT_EQ(array.Dimensions(), 2);
  EXPECT_EQ(array.UpperBound(1), 0);
  EXPECT_EQ(array.UpperBound(2), 2);
  EXPECT_EQ(array.At(0, 0), Variant("T:ABC"));
  EXPECT_EQ(array.At(0, 1), Variant("Q:MSFT"));
  EXPECT_EQ(array.At(0, 2), Variant("Z:IBM"));
}

TEST(EncodeVariant, WritesAQuoteTableFieldByFieldWithinEachRow) {
  // Two fields by rows 0 to 2: cell (f, r) is element (f - 1) + 2 r.
  SafeArray table(kVtVariant, {{1, 2}, {0, 3}});
  table.At(1, 0) = Variant("Symbol");
  table.At(2, 0) = Variant("Last");
  table.At(1, 1) = Variant("T:ABC");
  table.At(2, 1) = Variant(1.25f);
  table.At(1, 2) = Variant("Q:MSFT");
  table.At(2, 2) = Variant::Null();
  const GVariantPtr expected = Parse(
      "(uint16 8204, <([(1, 2), (0, 3)], [(uint16 8, <'Symbol'>), (8, <'Last'>),"
      " (8, <'T:ABC'>), (4, <1.25>), (8, <'Q:MSFT'>), (1, <''>)])>)");
  const GVariantPtr encoded = EncodeVariant(Variant(table));
  EXPECT_TRUE(g_variant_equal(encoded.get(), expected.get())) << Print(encoded.get());
  EXPECT_TRUE(DecodeVariant(encoded.get()) == Variant(table));
}

TEST(EncodeVariant, ReplacesBytesThatAreNotUtf8) {
  const GVariantPtr encoded =
      EncodeVariant(Variant(std::string("a\xFF"
                                        "b\0c",
                                        5)));
  const GVariantPtr expected = Parse("(uint16 8, <'a\\ufffdb\\ufffdc'>)");
  EXPECT_TRUE(g_variant_equal(encoded.get(), expected.get())) << Print(encoded.get());
}

struct Refusal {
  const char* what;
  Variant value;
};

TEST(EncodeVariant, RefusesWhatTheBusCannotCarry) {
  const std::vector<Refusal> refusals = {
      {"array without dimensions", Array(kVtVariant, {}, {})},
      {"typed array holding another type", Array(kVtString, {{0, 1}}, {Variant(1.0)})},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    try {
      EncodeVariant(refusal.value);
      ADD_FAILURE() << "encoded";
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kInvalidArgument);
    }
  }
}

struct Malformed {
  const char* what;
  GVariantPtr wire;
};

std::vector<Malformed> MalformedForms() {
  std::vector<Malformed> forms;
  const auto add = [&forms](const char* what, const std::string& text) {
    forms.push_back({what, Parse(text)});
  };
  add("unknown code 6", "(uint16 6, <''>)");
  add("unknown code 9", "(uint16 9, <''>)");
  add("variant code alone", "(uint16 12, <''>)");
  add("unknown code 13", "(uint16 13, <''>)");
  add("array of Empty", "(uint16 0x2000, <([(0, 0)], @a(qv) [])>)");
  add("array of Null", "(uint16 0x2001, <([(0, 0)], @a(qv) [])>)");
  add("array of an unknown type", "(uint16 0x2006, <([(0, 0)], @a(qv) [])>)");
  add("by-reference flag", "(uint16 0x4008, <'x'>)");
  add("by-reference array", "(uint16 0x6008, <([(0, 0)], @a(qv) [])>)");
  add("Empty with a number", "(uint16 0, <0>)");
  add("Empty with a text", "(uint16 0, <'x'>)");
  add("Null with a text", "(uint16 1, <'x'>)");
  add("Integer as 32-bit", "(uint16 2, <5>)");
  add("Long as 16-bit", "(uint16 3, <int16 5>)");
  add("Single as text", "(uint16 4, <'1.5'>)");
  add("Single not exact", "(uint16 4, <0.1>)");
  add("Single out of range", "(uint16 4, <1e300>)");
  add("Double as 32-bit", "(uint16 5, <1>)");
  add("String as number", "(uint16 8, <5>)");
  add("Error as signed", "(uint16 10, <5>)");
  add("Boolean as number", "(uint16 11, <1>)");
  add("array as text", "(uint16 0x200C, <'x'>)");
  add("array of bare texts", "(uint16 0x200C, <([(0, 1)], ['x'])>)");
  add("no dimensions", "(uint16 0x200C, <(@a(ii) [], @a(qv) [])>)");
  add("negative count", "(uint16 0x200C, <([(0, -1)], @a(qv) [])>)");
  add("negative counts whose product matches",
      "(uint16 0x200C, <([(0, -1), (0, -1)], [(uint16 0, <''>)])>)");
  add("fewer elements than counted", "(uint16 0x200C, <([(0, 2)], [(uint16 0, <''>)])>)");
  add("more elements than counted", "(uint16 0x200C, <([(0, 1)], [(uint16 0, <''>), (0, <''>)])>)");
  add("elements in an empty dimension",
      "(uint16 0x200C, <([(0, 0), (0, 5)], [(uint16 0, <''>)])>)");
  add("huge counts in a small message",
      "(uint16 0x200C, <([(0, 2147483647), (0, 2147483647)], [(uint16 0, <''>)])>)");
  add("huge count over many dimensions",
      "(uint16 0x200C, <([(0, 65536), (0, 65536), (0, 65536), (0, 65536)], @a(qv) [])>)");
  add("upper bound past the 32-bit range",
      "(uint16 0x200C, <([(2147483647, 2)], [(uint16 0, <''>), (0, <''>)])>)");
  add("text array holding a number", "(uint16 0x2008, <([(0, 1)], [(uint16 5, <1.0>)])>)");
  add("malformed element", "(uint16 0x200C, <([(0, 1)], [(uint16 4, <'x'>)])>)");
  add("malformed nested element",
      "(uint16 0x200C, <([(0, 1)], [(uint16 0x2008, <([(0, 1)], [(uint16 8, <1>)])>)])>)");
  forms.push_back({"not a (qv)", TakeVariant(g_variant_new("(sv)", "x", g_variant_new_int32(1)))});
  return forms;
}

TEST(DecodeVariant, RefusesEveryMalformedFormWithInvalidArgument) {
  for (const Malformed& form : MalformedForms()) {
    SCOPED_TRACE(form.what);
    try {
      const Variant decoded = DecodeVariant(form.wire.get());
      ADD_FAILURE() << "decoded as " << decoded.TypeName();
    } catch (const Error& error) {
      EXPECT_EQ(error.Kind(), ErrorKind::kInvalidArgument) << error.what();
      EXPECT_THAT(error.what(), ::testing::HasSubstr("Malformed variant"));
    }
  }
}

TEST(MakeValidUtf8, KeepsValidTextAsItIs) {
  EXPECT_EQ(MakeValidUtf8(""), "");
  EXPECT_EQ(MakeValidUtf8("Z\xC3\xBCrich"), "Z\xC3\xBCrich");
}

// Whether the value made by `make` over some bytes is gone once its owner
// is: the bytes' last reference then comes back to us, and unref_to_data
// hands back their own buffer instead of a copy.
bool TakenValueIsFreed(GVariant* (*make)(GBytes*)) {
  GBytes* bytes = g_bytes_new("abcdefgh", 8);
  const void* own = g_bytes_get_data(bytes, nullptr);
  { const GVariantPtr owner = TakeVariant(make(bytes)); }
  gsize size = 0;
  gpointer data = g_bytes_unref_to_data(bytes, &size);
  const bool freed = data == own;
  g_free(data);
  return freed;
}

// TakeVariant once sank full references too, adding one nobody dropped: a
// Fetch worker leaked both lists of every call.
TEST(TakeVariant, FreesAFloatingValueAndAFullReferenceWithItsOwner) {
  EXPECT_TRUE(TakenValueIsFreed(
      [](GBytes* bytes) { return g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), bytes, TRUE); }));
  EXPECT_TRUE(TakenValueIsFreed([](GBytes* bytes) {
    GVariant* tuple = g_variant_new_tuple(
        std::array{g_variant_new_from_bytes(G_VARIANT_TYPE("ay"), bytes, TRUE)}.data(), 1);
    GVariant* child = g_variant_get_child_value(tuple, 0);  // a full reference
    g_variant_unref(g_variant_ref_sink(tuple));
    return child;
  }));
}

}  // namespace
}  // namespace korvane
