#include "platform/trade_time.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

struct Case {
  std::string text;
  TimeFormat format;
  std::string pattern;
  std::string zone;
  std::optional<std::string> lastTraded;
};

TEST(TradeTime, ReadsEachFormatIntoTheZonesOffsetAtThatMoment) {
  const std::string toronto = "America/Toronto";
  const std::string newYork = "America/New_York";
  const std::vector<Case> cases = {
      {"1797455100", TimeFormat::kUnix, "", toronto, "2026-12-16T16:05:00-05:00"},
      {" 1782914400 ", TimeFormat::kUnix, "", toronto, "2026-07-01T10:00:00-04:00"},
      {"1797455100.9", TimeFormat::kUnix, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"1797455100123", TimeFormat::kUnixMs, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"1797455100", TimeFormat::kUnix, "", "UTC", "2026-12-16T21:05:00+00:00"},
      {"1797455100", TimeFormat::kUnix, "", "Asia/Kolkata", "2026-12-17T02:35:00+05:30"},
      {"0", TimeFormat::kUnix, "", "UTC", "1970-01-01T00:00:00+00:00"},
      {"-1", TimeFormat::kUnix, "", "UTC", "1969-12-31T23:59:59+00:00"},
      {"2026-12-16T21:05:00Z", TimeFormat::kIso8601, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"2026-12-16T16:05:00", TimeFormat::kIso8601, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"2026-07-01T10:00:00", TimeFormat::kIso8601, "", toronto, "2026-07-01T10:00:00-04:00"},
      {"2026-12-16 16:05:00", TimeFormat::kIso8601, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"2026-12-16T17:05:00-04:00", TimeFormat::kIso8601, "", toronto, "2026-12-16T16:05:00-05:00"},
      {"2026-12-16", TimeFormat::kIso8601, "", toronto, "2026-12-16"},
      {"12/16/2026 4:05pm", TimeFormat::kPattern, "%m/%d/%Y %I:%M%p", toronto,
       "2026-12-16T16:05:00-05:00"},
      {"16 Dec 2026 16:05:30", TimeFormat::kPattern, "%d %b %Y %H:%M:%S", newYork,
       "2026-12-16T16:05:30-05:00"},
      {"16.12.2026", TimeFormat::kPattern, "%d.%m.%Y", toronto, "2026-12-16"},
      {"4:05 PM", TimeFormat::kPattern, "%I:%M %p", toronto, "16:05"},
      // Spring forward: 02:30 never happened in New York on 8 March 2026.
      {"2026-03-08 02:30", TimeFormat::kPattern, "%Y-%m-%d %H:%M", newYork,
       "2026-03-08T03:30:00-04:00"},
      {"2026-03-08 03:30", TimeFormat::kPattern, "%Y-%m-%d %H:%M", newYork,
       "2026-03-08T03:30:00-04:00"},
      // Fall back: 01:30 came twice; the standard time's is taken.
      {"2026-11-01 01:30", TimeFormat::kPattern, "%Y-%m-%d %H:%M", newYork,
       "2026-11-01T01:30:00-05:00"},
      {"2026-11-01 12:00", TimeFormat::kPattern, "%Y-%m-%d %H:%M", newYork,
       "2026-11-01T12:00:00-05:00"},
      {"abc", TimeFormat::kUnix, "", toronto, std::nullopt},
      {"", TimeFormat::kUnix, "", toronto, std::nullopt},
      {"1e300", TimeFormat::kUnix, "", toronto, std::nullopt},
      {"2026-13-45T10:00:00", TimeFormat::kIso8601, "", toronto, std::nullopt},
      {"2026-02-30", TimeFormat::kIso8601, "", toronto, std::nullopt},
      {"yesterday", TimeFormat::kIso8601, "", toronto, std::nullopt},
      {"16.12.2026 x", TimeFormat::kPattern, "%d.%m.%Y", toronto, std::nullopt},
      {"31.02.2026", TimeFormat::kPattern, "%d.%m.%Y", toronto, std::nullopt},
      {"1797455100", TimeFormat::kUnix, "", "Mars/Olympus", std::nullopt},
  };
  const TradeTimeReader read = GLibTradeTimeReader();
  for (const Case& test : cases) {
    EXPECT_EQ(read(test.text, test.format, test.pattern, test.zone), test.lastTraded)
        << test.text << " in " << test.zone;
  }
}

}  // namespace
}  // namespace korvane
