#include "demo/query.h"

namespace korvane::demo {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

RequestTarget ParseTarget(std::string_view pathAndQuery) {
  RequestTarget target;
  const auto question = pathAndQuery.find('?');
  target.path = PercentDecode(pathAndQuery.substr(0, question));
  if (question == std::string_view::npos) return target;
  std::string_view query = pathAndQuery.substr(question + 1);
  while (!query.empty()) {
    const auto ampersand = query.find('&');
    const std::string_view pair = query.substr(0, ampersand);
    query = ampersand == std::string_view::npos ? std::string_view{} : query.substr(ampersand + 1);
    const auto equals = pair.find('=');
    const std::string key = PercentDecode(pair.substr(0, equals));
    const std::string value =
        equals == std::string_view::npos ? std::string{} : PercentDecode(pair.substr(equals + 1));
    target.params.emplace(key, value);
  }
  return target;
}

std::vector<std::string> SplitSymbols(std::string_view list, char separator) {
  std::vector<std::string> symbols;
  while (!list.empty()) {
    const auto end = list.find(separator);
    if (end != 0) symbols.emplace_back(list.substr(0, end));
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return symbols;
}

}  // namespace korvane::demo
