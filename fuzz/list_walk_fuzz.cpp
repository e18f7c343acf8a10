// The list walkers against a plain reference, and the walk's cost against
// its linear bound.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "fuzz_check.h"
#include "util/list_walk.h"

namespace {

// NextToken as its contract reads, with the library search.
std::string_view ReferenceToken(std::string_view text, korvane::Pos& position,
                                std::string_view separator) {
  const auto start = static_cast<std::size_t>(position);
  const std::size_t found =
      start <= text.size() ? text.find(separator, start) : std::string_view::npos;
  if (found == std::string_view::npos) {
    position = 0;
    return {};
  }
  position = static_cast<korvane::Pos>(found + 1);
  return text.substr(start, found - start);
}

korvane::Pos ReferenceCount(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return 0;
  korvane::Pos count = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, at + separator.size()))
    ++count;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string separator = input.ConsumeRandomLengthString(64);
  const korvane::Pos start = input.ConsumeIntegralInRange<korvane::Pos>(0, 8);
  const std::string text = input.ConsumeRemainingBytesAsString();

  FUZZ_CHECK(korvane::CountOccurrences(text, separator) == ReferenceCount(text, separator));

  korvane::ListWalk walk(text, separator);
  korvane::Pos walked = start;
  korvane::Pos single = start;
  korvane::Pos reference = start;
  // Each call moves on by at least one character until the walk ends.
  for (std::size_t call = 0; call <= text.size() + 1; ++call) {
    const std::string_view expected = ReferenceToken(text, reference, separator);
    FUZZ_CHECK(walk.Next(walked) == expected);
    FUZZ_CHECK(korvane::NextToken(text, single, separator) == expected);
    FUZZ_CHECK(walked == reference && single == reference);
    if (reference == 0) break;
  }
  FUZZ_CHECK(walk.Steps() <= 2 * (text.size() + separator.size()) + 2);
  return 0;
}
