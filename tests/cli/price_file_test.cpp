#include "cli/price_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace korvane {
namespace {

using testing_support::TempDir;

PriceLine Line(const char* commodity, CalendarDate date, std::optional<TimeOfDay> time,
               double amount, PriceFormat format) {
  PriceLine line{{"T:" + std::string(commodity), commodity, date, time, amount, "CAD"}, {}};
  std::string why;
  line.text = FormatPriceEntry(line.entry, format, why).value_or("");
  return line;
}

class PriceFileTest : public ::testing::Test {
 protected:
  std::string Read() const {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Write(const std::string& text) const { std::ofstream(path) << text; }

  TempDir dir;
  std::string path = dir.Path() + "/prices";
};

// Each price once: a second run of the day adds only what is new, and the
// run says how many it added and left out.
TEST_F(PriceFileTest, APriceTheFileHoldsIsLeftOutAndTheRestAdded) {
  PriceEntries entries;
  entries.lines = {Line("ABC", {2026, 12, 16}, TimeOfDay{12, 35, 0}, 14.19, PriceFormat::kLedger),
                   Line("XYZ", {2026, 12, 16}, TimeOfDay{12, 35, 0}, 3.5, PriceFormat::kLedger)};
  AppendCount count;
  std::string error;
  ASSERT_TRUE(AppendPriceEntries(path, entries, PriceFormat::kLedger, false, count, error))
      << error;
  EXPECT_EQ(count.added, 2);
  EXPECT_EQ(count.alreadyThere, 0);
  entries.lines.push_back(
      Line("ABC", {2026, 12, 16}, TimeOfDay{16, 0, 0}, 14.3, PriceFormat::kLedger));
  ASSERT_TRUE(AppendPriceEntries(path, entries, PriceFormat::kLedger, false, count, error))
      << error;
  EXPECT_EQ(count.added, 1);
  EXPECT_EQ(count.alreadyThere, 2);
  EXPECT_EQ(Read(),
            "P 2026-12-16 12:35:00 ABC 14.19 CAD\n"
            "P 2026-12-16 12:35:00 XYZ 3.5 CAD\n"
            "P 2026-12-16 16:00:00 ABC 14.3 CAD\n");
  ASSERT_TRUE(AppendPriceEntries(path, entries, PriceFormat::kLedger, true, count, error)) << error;
  EXPECT_EQ(count.added, 3);
  EXPECT_EQ(count.alreadyThere, 0);
}

// Beancount knows one price a day: the time does not tell two apart.
TEST_F(PriceFileTest, ForBeancountTheDayAloneMakesTheSamePrice) {
  Write("2026-12-16 price ABC 14.19 CAD\n");
  PriceEntries entries;
  entries.lines = {Line("ABC", {2026, 12, 16}, TimeOfDay{16, 0, 0}, 14.3, PriceFormat::kBeancount),
                   Line("ABC", {2026, 12, 17}, TimeOfDay{16, 0, 0}, 14.4, PriceFormat::kBeancount)};
  AppendCount count;
  std::string error;
  ASSERT_TRUE(AppendPriceEntries(path, entries, PriceFormat::kBeancount, false, count, error));
  EXPECT_EQ(count.added, 1);
  EXPECT_EQ(Read(), "2026-12-16 price ABC 14.19 CAD\n2026-12-17 price ABC 14.4 CAD\n");
}

TEST_F(PriceFileTest, ALastLineWithoutItsEndIsEndedFirst) {
  Write("; my prices\nP 2026-12-15 ABC 14 CAD");
  PriceEntries entries;
  entries.lines = {Line("ABC", {2026, 12, 16}, std::nullopt, 14.19, PriceFormat::kLedger)};
  AppendCount count;
  std::string error;
  ASSERT_TRUE(AppendPriceEntries(path, entries, PriceFormat::kLedger, false, count, error));
  EXPECT_EQ(Read(), "; my prices\nP 2026-12-15 ABC 14 CAD\nP 2026-12-16 ABC 14.19 CAD\n");
}

TEST_F(PriceFileTest, AFileThatCannotBeOpenedIsSaidAndNothingIsMade) {
  PriceEntries entries;
  entries.lines = {Line("ABC", {2026, 12, 16}, std::nullopt, 14.19, PriceFormat::kLedger)};
  AppendCount count;
  std::string error;
  const std::string inMissing = dir.Path() + "/missing/prices";
  EXPECT_FALSE(AppendPriceEntries(inMissing, entries, PriceFormat::kLedger, false, count, error));
  EXPECT_EQ(error, "cannot append to " + inMissing + ": No such file or directory");
  EXPECT_FALSE(AppendPriceEntries(dir.Path(), entries, PriceFormat::kLedger, false, count, error));
  EXPECT_THAT(error, ::testing::HasSubstr("cannot append to " + dir.Path() + ": "));
}

}  // namespace
}  // namespace korvane
