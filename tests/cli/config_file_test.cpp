#include "cli/config_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing_support::TempDir;

class ConfigFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& text) {
    const std::string path = dir.Path() + "/korvane.conf";
    std::ofstream(path) << text;
    return path;
  }
  TempDir dir;
};

TEST_F(ConfigFileTest, ReadsTheDefaultsAndTheNamedLists) {
  std::string error;
  const auto config = ReadConfigFile(Write("# my quotes\n"
                                           "[quote]\n"
                                           "sites = yahoo, stockwatch,canoe\n"
                                           "format = ledger\n"
                                           "fields = Symbol,Site,Last\n"
                                           "\n"
                                           "[lists]\n"
                                           "portfolio = T:ABC Q:ABCD+Z:AB\n"
                                           "indices = I:$INDU\n"),
                                     error);
  ASSERT_TRUE(config) << error;
  EXPECT_THAT(config->sites, ElementsAre("yahoo", "stockwatch", "canoe"));
  EXPECT_EQ(config->format, "ledger");
  EXPECT_THAT(config->fields, ElementsAre("Symbol", "Site", "Last"));
  EXPECT_THAT(config->lists.at("portfolio"), ElementsAre("T:ABC", "Q:ABCD", "Z:AB"));
  EXPECT_THAT(config->lists.at("indices"), ElementsAre("I:$INDU"));
}

// A typo would otherwise leave the file's setting unused without a word.
TEST_F(ConfigFileTest, UnknownGroupsAndKeysAreWarnedAboutByName) {
  std::string error;
  const std::string path = Write(
      "[quote]\n"
      "site = canoe\n"
      "format = csv\n"
      "[list]\n"
      "portfolio = T:ABC\n"
      "[lists]\n"
      "anything = T:ABC\n");
  const auto config = ReadConfigFile(path, error);
  ASSERT_TRUE(config) << error;
  EXPECT_EQ(config->format, "csv");
  EXPECT_THAT(config->warnings, ElementsAre(path + ": unknown key site in [quote] is left out",
                                            path + ": unknown group [list] is left out"));
  EXPECT_THAT(ReadConfigFile(Write("[quote]\nsites = yahoo\n"), error)->warnings,
              ::testing::IsEmpty());
}

TEST_F(ConfigFileTest, AListHasCommentsFromAHashToItsEnd) {
  std::string error;
  const auto config = ReadConfigFile(
      Write("[lists]\nportfolio = T:ABC Q:ABCD # the US one\nnone = #T:OLD\n"), error);
  ASSERT_TRUE(config) << error;
  EXPECT_THAT(config->lists.at("portfolio"), ElementsAre("T:ABC", "Q:ABCD"));
  EXPECT_THAT(config->lists.at("none"), ::testing::IsEmpty());
}

TEST_F(ConfigFileTest, AMissingFileIsAnEmptyConfiguration) {
  std::string error;
  const auto config = ReadConfigFile(dir.Path() + "/none.conf", error);
  ASSERT_TRUE(config);
  EXPECT_TRUE(config->sites.empty());
  EXPECT_EQ(config->format, "");
  EXPECT_TRUE(config->lists.empty());
}

TEST_F(ConfigFileTest, ABrokenFileOrABadSiteListIsAnErrorNamingTheFile) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"sites = yahoo\n", "korvane.conf: "},
      {"[quote]\nsites = yahoo,nowhere\n", "korvane.conf: unknown site: nowhere"},
      {"[quote]\nsites = yahoo,canoe,yahoo\n", "korvane.conf: site named twice: yahoo"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadConfigFile(Write(c.text), error)) << c.text;
    EXPECT_THAT(error, HasSubstr(c.says)) << c.text;
  }
}

TEST_F(ConfigFileTest, NamedListsExpandInPlace) {
  ConfigFile config;
  config.lists["portfolio"] = {"T:ABC", "Q:ABCD"};
  std::vector<std::string> symbols = {"Z:AB", "@portfolio", "V:CDM"};
  std::string error;
  ASSERT_TRUE(ExpandSymbolLists(symbols, config, error));
  EXPECT_THAT(symbols, ElementsAre("Z:AB", "T:ABC", "Q:ABCD", "V:CDM"));
  symbols = {"@nothing"};
  EXPECT_FALSE(ExpandSymbolLists(symbols, config, error));
  EXPECT_THAT(error, HasSubstr("no symbol list nothing"));
}

}  // namespace
}  // namespace korvane
