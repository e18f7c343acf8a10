// The date reader: whatever it accepts is a real calendar moment, which the
// writer can write.

#include <string>

#include "fuzz_check.h"
#include "util/date_time.h"

namespace {

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = korvane::fuzz::AsText(data, size);
  const std::optional<korvane::DateTime> moment = korvane::ReadDateTime(text);
  if (!moment) return 0;
  FUZZ_CHECK(moment->year >= 1 && moment->year <= 9999);
  FUZZ_CHECK(moment->month >= 1 && moment->month <= 12);
  FUZZ_CHECK(moment->day >= 1 && moment->day <= DaysIn(moment->year, moment->month));
  FUZZ_CHECK(moment->hour >= 0 && moment->hour <= 23);
  FUZZ_CHECK(moment->minute >= 0 && moment->minute <= 59);
  FUZZ_CHECK(moment->second >= 0 && moment->second <= 59);
  FUZZ_CHECK(!korvane::WriteDateTime(*moment).empty());
  return 0;
}
