// Text cleaning against plain references.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>

#include "fuzz_check.h"
#include "util/text_clean.h"

namespace {

std::string ReferenceReplaceAll(std::string_view text, std::string_view find, std::string_view with,
                                std::size_t from) {
  std::string out(text.substr(0, std::min(from, text.size())));
  std::size_t at = from;
  while (at <= text.size()) {
    const std::size_t found = text.find(find, at);
    if (found == std::string_view::npos) break;
    out.append(text.substr(at, found - at)).append(with);
    at = found + find.size();
  }
  if (at < text.size()) out.append(text.substr(at));
  return out;
}

std::string ReferenceStripTags(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('>', open);
    if (close == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, open - at));
    at = close + 1;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string find = input.ConsumeRandomLengthString(24);
  const std::string with = input.ConsumeRandomLengthString(24);
  const korvane::Pos start = input.ConsumeIntegralInRange<korvane::Pos>(1, 6);
  const std::string text = input.ConsumeRemainingBytesAsString();

  if (!find.empty()) {
    std::string replaced = text;
    try {
      korvane::ReplaceAll(replaced, find, with, start);
      FUZZ_CHECK(replaced ==
                 ReferenceReplaceAll(text, find, with, static_cast<std::size_t>(start) - 1));
    } catch (const korvane::Error&) {
    }
  }

  std::string stripped = text;
  korvane::StripTags(stripped);
  FUZZ_CHECK(stripped == ReferenceStripTags(text));

  const std::array<korvane::Replacement, 2> steps{{{find, with}, {"\n", ";\n"}}};
  std::string chained = text;
  try {
    korvane::ReplaceEach(chained, steps);
  } catch (const korvane::Error&) {
  }

  const std::string_view trimmed = korvane::Trim(text, " \t");
  FUZZ_CHECK(trimmed.size() <= text.size());

  try {
    const std::string_view inner = korvane::DropFirstAndLast(text);
    FUZZ_CHECK(inner.size() + 2 <= text.size());
  } catch (const korvane::Error&) {
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = korvane::Utf8SequenceLength(text, at);
    FUZZ_CHECK(length >= 1 && length <= 4 && at + length <= text.size());
    at += length;
  }
  return 0;
}
