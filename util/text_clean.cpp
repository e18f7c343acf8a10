#include "util/text_clean.h"

#include <algorithm>

#include "util/text_search.h"

namespace korvane {
namespace {

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The lead bytes of well-formed UTF-8, each with its sequence length and
// the range its second byte must lie in (the narrow ranges shut out overlong
// forms, surrogates and code points past U+10FFFF).
struct LeadRange {
  unsigned char firstLead, lastLead;
  std::size_t length;
  unsigned char secondMin, secondMax;
};

constexpr LeadRange kLeadRanges[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

}  // namespace

Pos ReplaceAll(std::string& text, std::string_view find, std::string_view replacement, Pos start) {
  if (start < 1) {
    Raise(ErrorKind::kInvalidArgument, "replacing from position " + std::to_string(start));
  }
  if (find.empty()) Raise(ErrorKind::kInvalidArgument, "replacing an empty text");
  ToPos(text.size());
  const std::size_t from = std::min<std::size_t>(static_cast<std::size_t>(start) - 1, text.size());
  // One byte for another changes the text in place: no copy at all.
  if (find.size() == 1 && replacement.size() == 1) {
    Pos count = 0;
    for (auto at = text.begin() + static_cast<std::ptrdiff_t>(from); at != text.end(); ++at) {
      if (*at == find[0]) {
        *at = replacement[0];
        ++count;
      }
    }
    return count;
  }
  const TextSearch search(find);
  std::size_t at = search.FindIn(text, from);
  // Nothing to replace leaves the text as it is, without a copy.
  if (at == std::string::npos) return 0;
  std::string output;
  // One allocation when the text cannot grow, which is the common case.
  output.reserve(replacement.size() <= find.size() ? text.size() : text.size() + text.size() / 4);
  output.append(text, 0, from);
  Pos count = 0;
  std::size_t copied = from;
  for (; at != std::string::npos; at = search.FindIn(text, at + find.size())) {
    ++count;
    output.append(text, copied, at - copied).append(replacement);
    copied = at + find.size();
  }
  output.append(text, copied, std::string::npos);
  ToPos(output.size());
  text = std::move(output);
  return count;
}

void ReplaceEach(std::string& text, std::span<const Replacement> steps) {
  for (const Replacement& step : steps)
    ReplaceAll(text, step.find, step.with);
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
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

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  for (const LeadRange& range : kLeadRanges) {
    if (lead < range.firstLead || lead > range.lastLead) continue;
    if (text.size() - at < range.length) return 1;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < range.secondMin || second > range.secondMax) return 1;
    for (std::size_t i = 2; i < range.length; ++i) {
      if (!IsContinuation(text[at + i])) return 1;
    }
    return range.length;
  }
  return 1;
}

std::string_view DropFirstAndLast(std::string_view text) {
  auto invalid = [text] {
    Raise(ErrorKind::kInvalidArgument, "no characters to drop around " + QuoteForMessage(text));
  };
  if (text.empty()) invalid();
  const std::size_t first = Utf8SequenceLength(text, 0);
  // The last character is the sequence that ends the text, or the last byte
  // alone when no well-formed sequence does.
  std::size_t last = text.size() - 1;
  for (std::size_t lead = last; lead > 0 && text.size() - lead < 4 && IsContinuation(text[lead]);) {
    --lead;
    if (Utf8SequenceLength(text, lead) == text.size() - lead) last = lead;
  }
  if (last < first) invalid();
  return text.substr(first, last - first);
}

std::string_view CutAtCharacter(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t cut = bytes;
  // Back off continuation bytes so that no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return text.substr(0, cut);
}

}  // namespace korvane
