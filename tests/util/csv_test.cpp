#include "util/csv.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Records = std::vector<std::vector<std::string>>;

Records ReadAll(std::string_view text, char delimiter = ',', std::string* problem = nullptr) {
  CsvReader reader(text, delimiter);
  Records records;
  std::vector<std::string> fields;
  while (reader.Next(fields))
    records.push_back(fields);
  if (problem) *problem = reader.Problem();
  EXPECT_TRUE(problem || reader.Problem().empty()) << reader.Problem();
  return records;
}

TEST(Csv, ReadsRecordsAsRfc4180WritesThem) {
  const std::vector<std::pair<std::string, Records>> cases = {
      {"", {}},
      {"a,b,c", {{"a", "b", "c"}}},
      {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
      {"a,b\rc,d", {{"a", "b"}, {"c", "d"}}},
      {"a,,c,\n", {{"a", "", "c", ""}}},
      {",\n", {{"", ""}}},
      {"\"a,b\",\"c\"\"d\"\"\",\"\"\n", {{"a,b", "c\"d\"", ""}}},
      {"\"two\r\nlines\",x\n", {{"two\r\nlines", "x"}}},
      {"a\n\n\r\nb\n", {{"a"}, {"b"}}},
      {"\xEF\xBB\xBFsymbol,last\nABC,1", {{"symbol", "last"}, {"ABC", "1"}}},
      {" a , b ", {{" a ", " b "}}},
      {"\"\"", {{""}}},
      {"caf\xC3\xA9,\"\xE2\x82\xAC\"", {{"caf\xC3\xA9", "\xE2\x82\xAC"}}},
  };
  for (const auto& [text, records] : cases)
    EXPECT_EQ(ReadAll(text), records) << text;
}

TEST(Csv, TheDelimiterIsTheDescriptionsOwn) {
  EXPECT_EQ(ReadAll("a;b,c;\"d;e\"\n", ';'), (Records{{"a", "b,c", "d;e"}}));
  EXPECT_EQ(ReadAll("a\tb\t\n", '\t'), (Records{{"a", "b", ""}}));
  EXPECT_EQ(ReadAll("a b  c", ' '), (Records{{"a", "b", "", "c"}}));
}

TEST(Csv, TellsTheLineEachRecordStartsOn) {
  CsvReader reader("h1,h2\r\n\r\n\"a\nb\",c\nd,e\n", ',');
  std::vector<std::string> fields;
  std::vector<int> lines;
  while (reader.Next(fields))
    lines.push_back(reader.Line());
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 5}));
}

TEST(Csv, AMalformedRecordEndsTheReadingNamingItsLine) {
  struct Case {
    std::string text;
    std::string problem;
    std::size_t recordsBefore;
  };
  const std::vector<Case> cases = {
      {"a,b\n\"open,c\nd", "a quoted field left open at line 2", 1},
      {"a,b\n\"x\"y,c\n", "text after a closing quote at line 2", 1},
      {"a,b\nc,d\ne\"f\n", "a quote inside an unquoted field at line 3", 2},
      {"\"a\nb\nc\"d", "text after a closing quote at line 3", 0},
  };
  for (const Case& test : cases) {
    std::string problem;
    EXPECT_EQ(ReadAll(test.text, ',', &problem).size(), test.recordsBefore) << test.text;
    EXPECT_EQ(problem, test.problem) << test.text;
  }
}

}  // namespace
}  // namespace korvane
