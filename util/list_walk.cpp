#include "util/list_walk.h"

#include "util/text_search.h"

namespace korvane {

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
  if (position < 0) {
    Raise(ErrorKind::kInvalidArgument, "list position " + std::to_string(position) + " below 0");
  }
  if (position == std::numeric_limits<Pos>::max()) {
    Raise(ErrorKind::kOverflow, "list position 2147483647 has no next token");
  }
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

}  // namespace korvane
