#include "support/price_grammar.h"

namespace korvane::testing_support {
namespace {

bool Digit(char c) {
  return c >= '0' && c <= '9';
}

bool Upper(char c) {
  return c >= 'A' && c <= 'Z';
}

bool Letter(char c) {
  return Upper(c) || (c >= 'a' && c <= 'z');
}

bool Control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7f;
}

// Reads `count` digits as a number.
bool Number(std::string_view& text, int count, int& value) {
  if (text.size() < static_cast<std::size_t>(count)) return false;
  value = 0;
  for (int i = 0; i < count; ++i) {
    if (!Digit(text[static_cast<std::size_t>(i)])) return false;
    value = value * 10 + (text[static_cast<std::size_t>(i)] - '0');
  }
  text.remove_prefix(static_cast<std::size_t>(count));
  return true;
}

bool Take(std::string_view& text, std::string_view expected) {
  if (!text.starts_with(expected)) return false;
  text.remove_prefix(expected.size());
  return true;
}

bool Date(std::string_view& text) {
  int year = 0, month = 0, day = 0;
  if (!Number(text, 4, year) || !Take(text, "-") || !Number(text, 2, month) || !Take(text, "-") ||
      !Number(text, 2, day)) {
    return false;
  }
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month != 2 || day != 29 || leap;
}

bool Time(std::string_view& text) {
  int hour = 0, minute = 0, second = 0;
  return Number(text, 2, hour) && Take(text, ":") && Number(text, 2, minute) && Take(text, ":") &&
         Number(text, 2, second) && hour <= 23 && minute <= 59 && second <= 59;
}

bool Amount(std::string_view& text) {
  Take(text, "-");
  std::size_t digits = 0;
  while (digits < text.size() && Digit(text[digits]))
    ++digits;
  if (digits == 0) return false;
  text.remove_prefix(digits);
  if (!Take(text, ".")) return true;
  digits = 0;
  while (digits < text.size() && Digit(text[digits]))
    ++digits;
  text.remove_prefix(digits);
  return digits > 0;
}

bool LedgerCommodity(std::string_view& text) {
  if (Take(text, "\"")) {
    std::size_t length = 0;
    while (length < text.size() && text[length] != '"' && !Control(text[length]))
      ++length;
    if (length == 0) return false;
    text.remove_prefix(length);
    return Take(text, "\"");
  }
  std::size_t length = 0;
  while (length < text.size() && Letter(text[length]))
    ++length;
  text.remove_prefix(length);
  return length > 0;
}

bool BeancountName(std::string_view& text) {
  std::size_t length = 0;
  while (length < text.size() &&
         (Upper(text[length]) || Digit(text[length]) || text[length] == '\'' ||
          text[length] == '.' || text[length] == '_' || text[length] == '-'))
    ++length;
  if (length < 2 || length > 24 || !Upper(text[0])) return false;
  const char last = text[length - 1];
  if (!Upper(last) && !Digit(last)) return false;
  text.remove_prefix(length);
  return true;
}

}  // namespace

bool IsLedgerPriceLine(std::string_view line) {
  if (!Take(line, "P ") || !Date(line) || !Take(line, " ")) return false;
  std::string_view withTime = line;
  if (Time(withTime) && Take(withTime, " ")) line = withTime;
  return LedgerCommodity(line) && Take(line, " ") && Amount(line) && Take(line, " ") &&
         LedgerCommodity(line) && line == "\n";
}

bool IsBeancountPriceLine(std::string_view line) {
  return Date(line) && Take(line, " price ") && BeancountName(line) && Take(line, " ") &&
         Amount(line) && Take(line, " ") && BeancountName(line) && line == "\n";
}

}  // namespace korvane::testing_support
