#include "platform/reply_text.h"

#include <array>
#include <cstdint>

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

// The lead bytes of UTF-8 with the range their first continuation byte must
// fall in; the narrow ranges are what excludes overlong forms, surrogates and
// code points past U+10FFFF. Later continuation bytes are always 80-BF.
struct LeadRange {
  std::uint8_t firstLead;
  std::uint8_t lastLead;
  int continuations;
  std::uint8_t secondMin;
  std::uint8_t secondMax;
};

constexpr LeadRange kLeadRanges[] = {
    {0xC2, 0xDF, 1, 0x80, 0xBF}, {0xE0, 0xE0, 2, 0xA0, 0xBF}, {0xE1, 0xEC, 2, 0x80, 0xBF},
    {0xED, 0xED, 2, 0x80, 0x9F}, {0xEE, 0xEF, 2, 0x80, 0xBF}, {0xF0, 0xF0, 3, 0x90, 0xBF},
    {0xF1, 0xF3, 3, 0x80, 0xBF}, {0xF4, 0xF4, 3, 0x80, 0x8F},
};

const LeadRange* FindLeadRange(std::uint8_t lead) {
  for (const LeadRange& range : kLeadRanges) {
    if (lead >= range.firstLead && lead <= range.lastLead) return &range;
  }
  return nullptr;
}

bool InRange(std::uint8_t byte, std::uint8_t min, std::uint8_t max) {
  return byte >= min && byte <= max;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<std::uint8_t>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const LeadRange* range = FindLeadRange(lead);
    if (range == nullptr || bytes.size() - i <= static_cast<std::size_t>(range->continuations)) {
      return false;
    }
    if (!InRange(static_cast<std::uint8_t>(bytes[i + 1]), range->secondMin, range->secondMax)) {
      return false;
    }
    for (int k = 2; k <= range->continuations; ++k) {
      if (!InRange(static_cast<std::uint8_t>(bytes[i + k]), 0x80, 0xBF)) return false;
    }
    i += 1 + range->continuations;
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
