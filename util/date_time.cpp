#include "util/date_time.h"

#include <array>

#include "util/ascii.h"
#include "util/error.h"

namespace korvane {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Two-digit years 00..29 are taken as 2000..2029 and 30..99 as 1930..1999,
// the window that common desktop date parsers use.
constexpr int kTwoDigitYearPivot = 30;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Walks the text once, left to right; every Read* either takes what it asks
// for or reports failure.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ == text_.size(); }

  // Skips blanks and tells how many there were.
  std::size_t SkipBlanks() {
    const std::size_t start = at_;
    while (at_ < text_.size() && IsBlank(text_[at_]))
      ++at_;
    return at_ - start;
  }

  bool ReadChar(char c) {
    if (at_ == text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  // Reads a whole run of digits; fails when its length is outside
  // [minDigits, maxDigits]. `digits` receives the run's length.
  bool ReadNumber(std::size_t minDigits, std::size_t maxDigits, int& value, std::size_t& digits) {
    const std::size_t start = at_;
    value = 0;
    while (at_ < text_.size() && IsAsciiDigit(text_[at_]) && at_ - start < maxDigits + 1) {
      value = value * 10 + (text_[at_] - '0');
      ++at_;
    }
    digits = at_ - start;
    return digits >= minDigits && digits <= maxDigits;
  }

  bool ReadNumber(std::size_t minDigits, std::size_t maxDigits, int& value) {
    std::size_t digits = 0;
    return ReadNumber(minDigits, maxDigits, value, digits);
  }

  // Reads "am" or "pm" in any case; `pm` tells which.
  bool ReadMeridiem(bool& pm) {
    if (text_.size() - at_ < 2 || ToAsciiLower(text_[at_ + 1]) != 'm') return false;
    const char first = ToAsciiLower(text_[at_]);
    if (first != 'a' && first != 'p') return false;
    pm = first == 'p';
    at_ += 2;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsLeapYear(int year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool ReadDate(Scanner& scanner, DateTime& moment) {
  std::size_t yearDigits = 0;
  if (!scanner.ReadNumber(1, 2, moment.month) || !scanner.ReadChar('/') ||
      !scanner.ReadNumber(1, 2, moment.day) || !scanner.ReadChar('/') ||
      !scanner.ReadNumber(2, 4, moment.year, yearDigits) || yearDigits == 3) {
    return false;
  }
  if (yearDigits == 2) moment.year += moment.year < kTwoDigitYearPivot ? 2000 : 1900;
  return moment.year >= 1 && moment.month >= 1 && moment.month <= 12 && moment.day >= 1 &&
         moment.day <= DaysInMonth(moment.year, moment.month);
}

// A 12-hour clock runs 12, 1, ..., 11 for each half of the day.
bool ToTwentyFourHour(int& hour, bool pm) {
  if (hour < 1 || hour > 12) return false;
  hour = hour % 12 + (pm ? 12 : 0);
  return true;
}

bool ReadTime(Scanner& scanner, DateTime& moment) {
  if (!scanner.ReadNumber(1, 2, moment.hour) || !scanner.ReadChar(':') ||
      !scanner.ReadNumber(2, 2, moment.minute)) {
    return false;
  }
  if (scanner.ReadChar(':') && !scanner.ReadNumber(2, 2, moment.second)) return false;
  scanner.SkipBlanks();
  bool pm = false;
  if (scanner.ReadMeridiem(pm) && !ToTwentyFourHour(moment.hour, pm)) return false;
  return moment.hour <= 23 && moment.minute <= 59 && moment.second <= 59;
}

}  // namespace

std::optional<DateTime> ReadDateTime(std::string_view text) {
  Scanner scanner(text);
  DateTime moment;
  scanner.SkipBlanks();
  if (!ReadDate(scanner, moment)) return std::nullopt;
  const bool blankAfterDate = scanner.SkipBlanks() > 0;
  if (!scanner.AtEnd() && (!blankAfterDate || !ReadTime(scanner, moment))) return std::nullopt;
  scanner.SkipBlanks();
  if (!scanner.AtEnd()) return std::nullopt;
  return moment;
}

std::string WriteDateTime(const DateTime& moment) {
  if (moment.month < 1 || moment.month > 12 || moment.year < 1 || moment.year > 9999) {
    Raise(ErrorKind::kInvalidArgument, "no date with year " + std::to_string(moment.year) +
                                           " and month " + std::to_string(moment.month));
  }
  // Written digit by digit into a buffer: a quote table has one of these in
  // every row. Day, hour and minute are written as they stand, whatever
  // their range, as std::to_string would write them.
  char text[48];
  std::size_t length = 0;
  const auto digits = [&](int value, std::size_t atLeast) {
    char reversed[16];
    std::size_t count = 0;
    auto rest = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
      reversed[count++] = static_cast<char>('0' + rest % 10);
      rest /= 10;
    } while (rest != 0);
    for (; count < atLeast; ++count)
      reversed[count] = '0';
    if (value < 0) reversed[count++] = '-';
    while (count > 0)
      text[length++] = reversed[--count];
  };
  digits(moment.year, 4);
  text[length++] = ' ';
  for (char c : kMonthNames[static_cast<std::size_t>(moment.month - 1)])
    text[length++] = c;
  text[length++] = ' ';
  digits(moment.day, 1);
  text[length++] = ' ';
  digits(moment.hour, 1);
  text[length++] = ':';
  digits(moment.minute, 1);
  return std::string(text, length);
}

}  // namespace korvane
