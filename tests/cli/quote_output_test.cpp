#include "cli/quote_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "cli/text_width.h"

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

void Add(QuoteOutput& output, const Variant& table) {
  const std::optional<QuoteTable> read = ReadQuoteTable(table);
  ASSERT_TRUE(read);
  for (const auto& row : read->rows)
    output.AddRow(read->names, row);
}

std::string Printed(const QuoteOutput& output, OutputFormat format,
                    const std::vector<std::string>& chosen = {}) {
  std::vector<std::string> unmatched;
  std::ostringstream out;
  output.Print(out, format, output.Columns(chosen, unmatched));
  return out.str();
}

TEST(QuoteOutput, TablesOfDifferentLayoutsShareOneFieldListInTheOrderFirstSeen) {
  QuoteOutput output;
  Add(output, Table({"Symbol", "Last", "Volume"}, {{"T:ABC", 1.25f, 10.0}}));
  Add(output, Table({"Symbol", "Name", "Last"}, {{"T:DEF", "Def", Variant::Null()}}));
  // A table whose columns are the run's first ones keeps its rows as they are.
  Add(output, Table({"Symbol", "Last"}, {{"T:GHI", 2.5f}}));
  EXPECT_EQ(output.Fields(), (std::vector<std::string>{"Symbol", "Last", "Volume", "Name"}));
  EXPECT_EQ(Printed(output, OutputFormat::kCsv),
            "Symbol,Last,Volume,Name\r\nT:ABC,1.25,10,\r\nT:DEF,,,Def\r\nT:GHI,2.5,,\r\n");
  EXPECT_EQ(Printed(output, OutputFormat::kTable),
            "Symbol  Last  Volume  Name\n"
            "T:ABC   1.25  10\n"
            "T:DEF                 Def\n"
            "T:GHI   2.5\n");
}

TEST(QuoteOutput, LeavesOutUnnamedColumnsAndNumbersRepeatedNames) {
  const std::optional<QuoteTable> read =
      ReadQuoteTable(Table({"Symbol", "", "Last", "Last", ""}, {{"T:ABC", "x", 1.0, 2.0, ""}}));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->names, (std::vector<std::string>{"Symbol", "Last", "Last_2"}));
  ASSERT_EQ(read->rows.size(), 1u);
  EXPECT_EQ(read->rows[0].size(), 3u);
  EXPECT_FALSE(ReadQuoteTable(Variant("not a table")));
}

TEST(QuoteOutput, CutsComputedDoublesToFourDecimalsInTheTableOnly) {
  QuoteOutput output;
  Add(output, Table({"ChangePercent", "Volume"}, {{0.5574912891986062, 372.7}, {-0.00001, 2.0}}));
  EXPECT_EQ(Printed(output, OutputFormat::kTable),
            "ChangePercent  Volume\n"
            "0.5575         372.7\n"
            "0              2\n");
  EXPECT_EQ(Printed(output, OutputFormat::kCsv),
            "ChangePercent,Volume\r\n0.5574912891986062,372.7\r\n-1e-05,2\r\n");
}

TEST(QuoteOutput, AlignsColumnsByWhatATerminalShows) {
  QuoteOutput output;
  Add(output,
      Table({"Symbol", "Name", "Last"},
            {{"T:ABC", "Société Générale", 1.0}, {"T:DEF", "東京", 2.0}, {"T:GHI", "Plain", 3.0}}));
  EXPECT_EQ(Printed(output, OutputFormat::kTable),
            "Symbol  Name              Last\n"
            "T:ABC   Société Générale  1\n"
            "T:DEF   東京              2\n"
            "T:GHI   Plain             3\n");
}

TEST(QuoteOutput, PrintsTheChosenFieldsInTheirOrderForEveryFormat) {
  QuoteOutput output;
  Add(output, Table({"Symbol", "Bid", "Last"}, {{"T:ABC", "1.2", 1.25f}}));
  std::vector<std::string> unmatched;
  EXPECT_EQ(output.Columns({"last", "Symbol", "Nope"}, unmatched),
            (std::vector<std::string>{"Last", "Symbol", "Nope"}));
  EXPECT_EQ(unmatched, (std::vector<std::string>{"Nope"}));
  EXPECT_EQ(Printed(output, OutputFormat::kCsv, {"Last", "Symbol"}),
            "Last,Symbol\r\n1.25,T:ABC\r\n");
  EXPECT_EQ(Printed(output, OutputFormat::kTable, {"Last", "Symbol"}),
            "Last  Symbol\n1.25  T:ABC\n");
  EXPECT_EQ(Printed(output, OutputFormat::kJson, {"Last", "Symbol"}),
            "{\"fields\": [\"Last\", \"Symbol\"],\n \"rows\": [\n  {\"Last\": 1.25, \"Symbol\": "
            "\"T:ABC\"}\n ]}\n");
}

TEST(QuoteOutput, WritesCsvWithQuotingWhereNeeded) {
  QuoteOutput output;
  Add(output, Table({"Symbol", "Name"}, {{"T:ABC", "Abc, \"the\" Corp"}, {"T:DEF", Variant()}}));
  EXPECT_EQ(Printed(output, OutputFormat::kCsv),
            "Symbol,Name\r\nT:ABC,\"Abc, \"\"the\"\" Corp\"\r\nT:DEF,\r\n");
}

TEST(QuoteOutput, KeepsEmptyAndNullApartInJson) {
  QuoteOutput output;
  Add(output, Table({"Symbol", "Last", "Volume"},
                    {{"T:ABC", 1.22f, Variant::Null()}, {"T:DEF", Variant(), 12.0}}));
  EXPECT_EQ(Printed(output, OutputFormat::kJson),
            "{\"fields\": [\"Symbol\", \"Last\", \"Volume\"],\n"
            " \"rows\": [\n"
            "  {\"Symbol\": \"T:ABC\", \"Last\": 1.22, \"Volume\": null},\n"
            "  {\"Symbol\": \"T:DEF\", \"Volume\": 12}\n"
            " ]}\n");
}

TEST(QuoteOutput, PrintsAHeaderButNoRowsWhenNothingCame) {
  QuoteOutput output;
  EXPECT_EQ(Printed(output, OutputFormat::kJson), "{\"fields\": [],\n \"rows\": []}\n");
  EXPECT_EQ(Printed(output, OutputFormat::kCsv, {"Symbol", "Last"}), "Symbol,Last\r\n");
  EXPECT_EQ(Printed(output, OutputFormat::kTable), "");
}

TEST(QuoteOutput, EscapesTextsInJson) {
  QuoteOutput output;
  Add(output, Table({"Name"}, {{"a\"b\\c\r\n\x01"}}));
  EXPECT_NE(Printed(output, OutputFormat::kJson).find(R"("Name": "a\"b\\c\r\n\u0001")"),
            std::string::npos);
}

TEST(TerminalWidth, CountsColumnsNotBytes) {
  const struct {
    const char* text;
    std::size_t width;
  } cases[] = {
      {"", 0}, {"abc", 3}, {"é", 1}, {"e\u0301", 1}, {"東京", 4}, {"\xff\xfe", 2}, {"Zürich AG", 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TerminalWidth(c.text), c.width) << c.text;
  EXPECT_EQ(PadToWidth("é", 3), "é  ");
}

TEST(CutToWidth, KeepsWhatFitsAndNeverSplitsACharacter) {
  const struct {
    const char* text;
    std::size_t width;
    const char* kept;
  } cases[] = {
      {"abc", 5, "abc"},   {"abcdef", 3, "abc"},       {"ééé", 2, "éé"},
      {"東京都", 3, "東"}, {"e\u0301e", 1, "e\u0301"}, {"\xff\xfeXY", 3, "\xff\xfeX"},
      {"abc", 0, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CutToWidth(c.text, c.width), c.kept) << c.text << " to " << c.width;
}

}  // namespace
}  // namespace korvane
