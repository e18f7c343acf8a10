#include "util/list_walk.h"

#include "util/text_search.h"

namespace korvane {
namespace {

// A walk's position is 1-based, 0 once the list is done; the last Pos has
// no character after it to start from.
void CheckListPosition(Pos position) {
  if (position < 0) {
    Raise(ErrorKind::kInvalidArgument, "list position " + std::to_string(position) + " below 0");
  }
  if (position == std::numeric_limits<Pos>::max()) {
    Raise(ErrorKind::kOverflow, "list position 2147483647 has no next token");
  }
}

}  // namespace

Pos CountOccurrences(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return 0;
  const TextSearch search(separator);
  Pos count = 0;
  for (std::size_t at = search.FindIn(text, 0); at != std::string_view::npos;
       at = search.FindIn(text, at + separator.size())) {
    if (count == std::numeric_limits<Pos>::max()) {
      Raise(ErrorKind::kOverflow, "more than 2147483647 separators to count");
    }
    ++count;
  }
  return count;
}

std::string_view NextToken(std::string_view text, Pos& position, std::string_view separator) {
  CheckListPosition(position);
  // `position` is 1-based, so as a 0-based index it is the search start.
  const std::size_t start = static_cast<std::size_t>(position);
  const std::size_t found =
      start <= text.size() ? TextSearch(separator).FindIn(text, start) : std::string_view::npos;
  if (found == std::string_view::npos) {
    position = 0;
    return {};
  }
  position = ToPos(found + 1);
  return text.substr(start, found - start);
}

ListWalk::ListWalk(std::string_view text, std::string_view separator)
    : text_(text), separator_(separator), border_(separator.size() + 1, 0) {
  std::size_t k = 0;
  for (std::size_t i = 1; i < separator.size(); ++i) {
    while (k > 0 && separator[i] != separator[k]) {
      k = border_[k];
      ++steps_;
    }
    ++steps_;
    if (separator[i] == separator[k]) ++k;
    border_[i + 1] = k;
  }
}

std::string_view ListWalk::Next(Pos& position) {
  CheckListPosition(position);
  const std::size_t start = static_cast<std::size_t>(position);
  std::size_t found = std::string_view::npos;
  if (separator_.empty()) {
    if (start <= text_.size()) found = start;
  } else if (position != 0 && position == lastPosition_) {
    found = Find();
  } else if (start <= text_.size()) {
    resumeAt_ = start;
    resumeMatched_ = 0;
    found = Find();
  }
  if (found == std::string_view::npos) {
    position = 0;
    lastPosition_ = 0;
    return {};
  }
  position = ToPos(found + 1);
  lastPosition_ = position;
  return text_.substr(start, found - start);
}

// Goes on from resumeAt_ with resumeMatched_ characters of the separator
// already matched. After an occurrence that state is the separator's longest
// border, which is exactly what the text after the occurrence's first
// character matches: the next search starts there.
std::size_t ListWalk::Find() {
  std::size_t matched = resumeMatched_;
  for (std::size_t i = resumeAt_; i < text_.size(); ++i) {
    while (matched > 0 && text_[i] != separator_[matched]) {
      matched = border_[matched];
      ++steps_;
    }
    ++steps_;
    if (text_[i] == separator_[matched]) ++matched;
    if (matched == separator_.size()) {
      resumeAt_ = i + 1;
      resumeMatched_ = border_[matched];
      return i + 1 - separator_.size();
    }
  }
  resumeAt_ = text_.size();
  resumeMatched_ = 0;
  return std::string_view::npos;
}

}  // namespace korvane
