// Reply decoding: the check for UTF-8 agrees with GLib's, and what comes out
// is always valid UTF-8.

#include <glib.h>

#include <string>

#include "fuzz_check.h"
#include "platform/reply_text.h"

namespace {

// GLib's validation stops at a zero byte, which a reply may hold: each piece
// between zero bytes is checked on its own.
bool GLibSaysValid(std::string_view bytes) {
  std::size_t at = 0;
  while (at <= bytes.size()) {
    std::size_t end = bytes.find('\0', at);
    if (end == std::string_view::npos) end = bytes.size();
    if (!g_utf8_validate(bytes.data() + at, static_cast<gssize>(end - at), nullptr)) return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view bytes = korvane::fuzz::AsText(data, size);
  const bool valid = korvane::IsValidUtf8(bytes);
  FUZZ_CHECK(valid == GLibSaysValid(bytes));
  const std::string text = korvane::ReplyBodyToUtf8(std::string(bytes));
  FUZZ_CHECK(GLibSaysValid(text));
  if (valid) FUZZ_CHECK(text == bytes);
  const std::string decoded = korvane::DecodeWindows1252(bytes);
  FUZZ_CHECK(GLibSaysValid(decoded));
  FUZZ_CHECK(decoded.size() >= bytes.size() && decoded.size() <= 3 * bytes.size());
  return 0;
}
