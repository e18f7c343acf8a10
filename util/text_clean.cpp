#include "util/text_clean.h"

#include <algorithm>

#include "util/text_search.h"

namespace korvane {

Pos ReplaceAll(std::string& text, std::string_view find, std::string_view replacement,
               Pos start) {
  if (start < 1) Raise(ErrorKind::kInvalidArgument, "Invalid procedure call or argument");
  if (find.empty()) Raise(ErrorKind::kInvalidArgument, "Invalid procedure call or argument");
  ToPos(text.size());
  const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(start) - 1, text.size());
  std::string output(text, 0, from);
  const TextSearch search(find);
  Pos count = 0;
  std::size_t copied = from;
  for (std::size_t at = search.FindIn(text, from); at != std::string::npos;
       at = search.FindIn(text, at + find.size())) {
    ++count;
    output.append(text, copied, at - copied).append(replacement);
    copied = at + find.size();
  }
  output.append(text, copied, std::string::npos);
  ToPos(output.size());
  text = std::move(output);
  return count;
}

void StripTags(std::string& text) {
  ToPos(text.size());
  std::string output;
  output.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t open = text.find('<'); open != std::string::npos;) {
    const std::size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;  // an unclosed "<" stays
    output.append(text, copied, open - copied);
    copied = close + 1;
    open = text.find('<', copied);
  }
  output.append(text, copied, std::string::npos);
  text = std::move(output);
}

}  // namespace korvane

namespace korvane {

std::size_t Utf8SequenceLength(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  if (byte >= 0xE0) return byte <= 0xEF ? 3 : 1;
  if (byte >= 0xC2) return 2;
  return 1;
}

std::string_view DropFirstAndLast(std::string_view text) {
  auto invalid = [] { Raise(ErrorKind::kInvalidArgument, "Invalid procedure call or argument"); };
  if (text.empty()) invalid();
  const std::size_t first = std::min(Utf8SequenceLength(text[0]), text.size());
  // The last character starts at the last byte that is not a continuation.
  std::size_t last = text.size() - 1;
  while (last > first && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80 &&
         text.size() - last < 4) {
    --last;
  }
  if (last < first) invalid();
  return text.substr(first, last - first);
}

}  // namespace korvane
