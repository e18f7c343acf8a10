#include "platform/reply_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "util/text_clean.h"

namespace korvane {
namespace {

// 0x80 to 0x9F, where Windows-1252 differs from Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

constexpr std::array<char16_t, 256> MakeWindows1252Table() {
  std::array<char16_t, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte] = static_cast<char16_t>(byte);
  }
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    table[0x80 + i] = kHighControls[i];
  }
  return table;
}

constexpr std::array<char16_t, 256> kWindows1252 = MakeWindows1252Table();

void AppendUtf8(std::string& out, char16_t character) {
  if (character < 0x80) {
    out += static_cast<char>(character);
  } else if (character < 0x800) {
    out += static_cast<char>(0xC0 | (character >> 6));
    out += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (character >> 12));
    out += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (character & 0x3F));
  }
}

constexpr std::size_t kWordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

std::uint64_t LoadWord(const char* at) {
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    // Replies are mostly ASCII: eight bytes at a time, as long as no byte
    // has its high bit set.
    if (size - i >= kWordBytes && (LoadWord(data + i) & kHighBits) == 0) {
      i += kWordBytes;
      continue;
    }
    if (static_cast<std::uint8_t>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes, i);
    // A length of 1 for a byte at or above 0x80 starts no well-formed sequence.
    if (length == 1) return false;
    i += length;
  }
  return true;
}

std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char byte : bytes) {
    AppendUtf8(out, kWindows1252[static_cast<std::uint8_t>(byte)]);
  }
  return out;
}

std::string ReplyBodyToUtf8(std::string body) {
  if (IsValidUtf8(body)) return body;
  return DecodeWindows1252(body);
}

}  // namespace korvane
