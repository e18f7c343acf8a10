// The (qv) decoder: any bytes, taken as a serialised "(qv)" in normal form,
// either fail to decode with the program's error or decode to a value whose
// encoding decodes back to a value of the same encoding. The encoding, which
// the encoder writes byte by byte, is what GLib's own constructors make.

#include <string>

#include "bus/variant_codec.h"
#include "fuzz_check.h"
#include "support/glib_constructed.h"

namespace {

std::string Bytes(GVariant* value) {
  return {static_cast<const char*>(g_variant_get_data(value)), g_variant_get_size(value)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  korvane::GVariantPtr raw =
      korvane::TakeVariant(g_variant_new_from_bytes(G_VARIANT_TYPE("(qv)"), bytes, FALSE));
  g_bytes_unref(bytes);
  // What arrives from the bus has been brought into normal form.
  // A full reference, not a floating one: taken over, not sunk.
  korvane::GVariantPtr normal = korvane::TakeVariant(g_variant_get_normal_form(raw.get()));
  korvane::Variant decoded;
  try {
    decoded = korvane::DecodeVariant(normal.get());
  } catch (const korvane::Error& error) {
    FUZZ_CHECK(error.Kind() == korvane::ErrorKind::kInvalidArgument);
    return 0;
  }
  korvane::GVariantPtr encoded;
  try {
    encoded = korvane::EncodeVariant(decoded);
  } catch (const korvane::Error& error) {
    // A value the bus cannot carry back, such as an array of no dimensions.
    FUZZ_CHECK(error.Kind() == korvane::ErrorKind::kInvalidArgument);
    return 0;
  }
  // Compared as bytes: a NaN is not equal to itself as a value.
  const korvane::Variant again = korvane::DecodeVariant(encoded.get());
  korvane::GVariantPtr reencoded = korvane::EncodeVariant(again);
  FUZZ_CHECK(Bytes(reencoded.get()) == Bytes(encoded.get()));
  korvane::GVariantPtr constructed =
      korvane::TakeVariant(korvane::testing_support::ConstructedByGLib(decoded));
  FUZZ_CHECK(Bytes(constructed.get()) == Bytes(encoded.get()));
  return 0;
}
