#include "cli/quote_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/options.h"

namespace korvane {
namespace {

// A quote table with the given names and rows of cells.
Variant Table(const std::vector<Variant>& names, const std::vector<std::vector<Variant>>& rows) {
  const auto fields = static_cast<std::int32_t>(names.size());
  SafeArray table(kVtVariant, {{1, fields}, {0, static_cast<std::int32_t>(rows.size()) + 1}});
  for (std::int32_t f = 1; f <= fields; ++f) {
    table.At(f, 0) = names[f - 1];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      table.At(f, static_cast<std::int32_t>(r) + 1) = rows[r][f - 1];
    }
  }
  return Variant(std::move(table));
}

std::string Printed(const QuoteOutput& output, OutputFormat format) {
  std::ostringstream out;
  output.Print(out, format);
  return out.str();
}

TEST(QuoteOutput, MergesTablesWithTheSameFieldsIntoOneBlock) {
  QuoteOutput output;
  output.Add(Table({"Symbol", "Last"}, {{"T:ABC", 1.25f}}));
  output.Add(Table({"Symbol", "Last"}, {{"T:DEF", Variant::Null()}}));
  output.Add(Table({"Symbol", "Name"}, {}));
  EXPECT_EQ(output.RowCount(), 2);
  EXPECT_EQ(Printed(output, OutputFormat::kTable),
            "Symbol  Last\n"
            "T:ABC   1.25\n"
            "T:DEF\n"
            "\n"
            "Symbol  Name\n");
}

TEST(QuoteOutput, CutsComputedDoublesToFourDecimalsInTheTableOnly) {
  QuoteOutput output;
  output.Add(Table({"ChangePercent", "Volume"}, {{0.5574912891986062, 372.7}, {-0.00001, 2.0}}));
  EXPECT_EQ(Printed(output, OutputFormat::kTable),
            "ChangePercent  Volume\n"
            "0.5575         372.7\n"
            "0              2\n");
  EXPECT_EQ(Printed(output, OutputFormat::kCsv),
            "ChangePercent,Volume\r\n0.5574912891986062,372.7\r\n-1e-05,2\r\n");
}

TEST(QuoteOutput, WritesCsvWithQuotingWhereNeeded) {
  QuoteOutput output;
  output.Add(Table({"Symbol", "Name"}, {{"T:ABC", "Abc, \"the\" Corp"}, {"T:DEF", Variant()}}));
  EXPECT_EQ(Printed(output, OutputFormat::kCsv),
            "Symbol,Name\r\nT:ABC,\"Abc, \"\"the\"\" Corp\"\r\nT:DEF,\r\n");
}

TEST(QuoteOutput, KeepsEmptyAndNullApartInJson) {
  QuoteOutput output;
  output.Add(
      Table({"Symbol", "Last", "Volume", "", "Last"},
            {{"T:ABC", 1.22f, Variant::Null(), "x", 2.5}, {"T:DEF", Variant(), 12.0, "", ""}}));
  EXPECT_EQ(
      Printed(output, OutputFormat::kJson),
      "[\n"
      " {\"fields\": [\"Symbol\", \"Last\", \"Volume\", \"\", \"Last\"],\n"
      "  \"rows\": [\n"
      "   {\"Symbol\": \"T:ABC\", \"Last\": 1.22, \"Volume\": null, \"4\": \"x\", \"5\": 2.5},\n"
      "   {\"Symbol\": \"T:DEF\", \"Volume\": 12, \"4\": \"\", \"5\": \"\"}\n"
      "  ]}\n"
      "]\n");
}

TEST(QuoteOutput, EscapesTextsInJson) {
  QuoteOutput output;
  output.Add(Table({"Name"}, {{"a\"b\\c\r\n\x01"}}));
  EXPECT_NE(Printed(output, OutputFormat::kJson).find(R"("Name": "a\"b\\c\r\n\u0001")"),
            std::string::npos);
}

TEST(CliOptions, ParsesAQuoteCommand) {
  std::string error;
  const auto options = ParseCliOptions(
      {"quote", "--site", "canoe", "--format", "json", "-v", "--bus", "T:ABC", "Q:X"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->site, 2);
  EXPECT_EQ(options->format, OutputFormat::kJson);
  EXPECT_TRUE(options->verbose);
  EXPECT_TRUE(options->useBus);
  EXPECT_EQ(options->symbols, (std::vector<std::string>{"T:ABC", "Q:X"}));
}

TEST(CliOptions, RejectsUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"fetch"},
      {"quote", "T:ABC"},
      {"quote", "--site", "google", "T:ABC"},
      {"quote", "--site"},
      {"quote", "--site", "yahoo", "--format", "xml"},
      {"quote", "--site", "yahoo", "--colour"},
  };
  for (const auto& args : cases) {
    std::string error;
    EXPECT_FALSE(ParseCliOptions(args, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(CliOptions, SplitsSymbolTextsAtBlanksLineEndsAndPlus) {
  EXPECT_EQ(SplitSymbolText(" T:ABC\tQ:X+Z:Y\r\n\nV:Z++"),
            (std::vector<std::string>{"T:ABC", "Q:X", "Z:Y", "V:Z"}));
}

}  // namespace
}  // namespace korvane
