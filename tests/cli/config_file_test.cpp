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
