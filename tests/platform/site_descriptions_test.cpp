#include "platform/site_descriptions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A file with a good site, a broken one, and the groups the command reads.
constexpr char kConf[] = R"([quote]
sites = yahoo

[site jsondemo]
url = http://127.0.0.1:8917/api/quotes?symbols={symbols}
format = json
symbols = T:{code}.TO
key-file = demo.key

[site broken]
url = http://127.0.0.1:8917/api/quotes
format = json
symbols = T:{code}.TO

[site Bad_Name]
url = http://x/{symbol}

[site tabbed]
url = http://x/{symbol}
format = csv
delimiter = \t
symbols = T:{code}
time-zone = America/Toronto
)";

TEST(SiteDescriptions, ABrokenGroupSpoilsOnlyItsOwnSiteAndItsErrorNamesFileGroupAndKey) {
  TempDir dir;
  const std::string conf = dir.Path() + "/korvane.conf";
  WriteFile(conf, kConf, 0600);
  WriteFile(dir.Path() + "/demo.key", "k-123  \nsecond line\n", 0600);
  std::string error;
  const auto sites = ParseSiteDescriptions(kConf, conf, SystemDescriptionContext(conf), error);
  ASSERT_TRUE(sites) << error;
  ASSERT_EQ(sites->entries.size(), 4u);

  const DescribedSiteEntry* good = sites->Find("jsondemo");
  ASSERT_NE(good, nullptr);
  ASSERT_TRUE(good->site) << good->error;
  EXPECT_EQ(good->site->key, "k-123");

  const DescribedSiteEntry* broken = sites->Find("broken");
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->site);
  EXPECT_EQ(broken->error,
            conf + ": [site broken] key url: the template holds neither {symbol} nor {symbols}");

  const DescribedSiteEntry* badName = sites->Find("Bad_Name");
  ASSERT_NE(badName, nullptr);
  EXPECT_EQ(
      badName->error,
      conf +
          ": [site Bad_Name]: a site's name is 1 to 32 of a-z, 0-9 and \"-\", starting with a "
          "letter");

  const DescribedSiteEntry* tabbed = sites->Find("tabbed");
  ASSERT_NE(tabbed, nullptr);
  ASSERT_TRUE(tabbed->site) << tabbed->error;
  EXPECT_EQ(tabbed->site->delimiter, '\t');
  EXPECT_EQ(sites->Find("quote"), nullptr);
}

TEST(SiteDescriptions, LoadingAFileReadsItAfreshEachTime) {
  TempDir dir;
  const std::string conf = dir.Path() + "/korvane.conf";
  std::string error;
  const auto none = LoadSiteDescriptions(conf, error);
  ASSERT_TRUE(none) << error;
  EXPECT_TRUE(none->entries.empty());

  WriteFile(conf, "[site one]\nurl = http://x/{symbol}\nformat = json\nsymbols = T:{code}\n", 0600);
  const auto first = LoadSiteDescriptions(conf, error);
  ASSERT_TRUE(first) << error;
  ASSERT_NE(first->Find("one"), nullptr);
  EXPECT_TRUE(first->Find("one")->site);

  WriteFile(conf, "[site one]\nurl = http://x/\nformat = json\nsymbols = T:{code}\n", 0600);
  const auto second = LoadSiteDescriptions(conf, error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->Find("one")->error,
            conf + ": [site one] key url: the template holds neither {symbol} nor {symbols}");

  WriteFile(conf, "[site one\n", 0600);
  EXPECT_FALSE(LoadSiteDescriptions(conf, error));
  EXPECT_TRUE(error.starts_with(conf + ": ")) << error;
}

TEST(SiteDescriptions, AKeyFileMustBeARegularFileOfTheUserClosedToOthers) {
  TempDir dir;
  const std::string conf = dir.Path() + "/korvane.conf";
  WriteFile(conf, "", 0600);
  WriteFile(dir.Path() + "/private.key", "k-1\n", 0600);
  WriteFile(dir.Path() + "/readonly.key", "k-2", 0400);
  WriteFile(dir.Path() + "/group.key", "k-3\n", 0640);
  WriteFile(dir.Path() + "/others.key", "k-4\n", 0604);
  WriteFile(dir.Path() + "/writable.key", "k-5\n", 0620);
  ASSERT_EQ(::mkdir((dir.Path() + "/folder.key").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("private.key", (dir.Path() + "/link.key").c_str()), 0);

  const std::string open = "has group or other permissions (chmod go-rwx it)";
  const std::vector<std::pair<std::string, KeyFileReading>> cases = {
      {"private.key", {"k-1", {}}},
      {"readonly.key", {"k-2", {}}},
      {"link.key", {"k-1", {}}},
      {"group.key", {std::nullopt, open}},
      {"others.key", {std::nullopt, open}},
      {"writable.key", {std::nullopt, open}},
      {"folder.key", {std::nullopt, "is not a regular file"}},
      {"missing.key", {std::nullopt, "cannot be read: No such file or directory"}},
  };
  const DescriptionContext context = SystemDescriptionContext(conf);
  for (const auto& [file, expected] : cases) {
    const KeyFileReading reading = context.readKeyFile(file);
    EXPECT_EQ(reading.line, expected.line) << file;
    EXPECT_EQ(reading.refusal, expected.refusal) << file;
  }
  EXPECT_EQ(context.readKeyFile(dir.Path() + "/private.key").line, "k-1");
  EXPECT_EQ(ReadKeyFile("/dev/null").refusal, "is not a regular file");
}

TEST(SiteDescriptions, ALiteralKeyIsRefusedInAFileOthersCanRead) {
  TempDir dir;
  const std::string conf = dir.Path() + "/korvane.conf";
  const std::string text =
      "[site literal]\nurl = http://x/{symbol}?k={key}\nformat = json\nsymbols = T:{code}\n"
      "key = k-literal\n";
  for (const mode_t mode : {0600, 0400, 0640, 0604}) {
    WriteFile(conf, text, mode);
    std::string error;
    const auto sites = ParseSiteDescriptions(text, conf, SystemDescriptionContext(conf), error);
    ASSERT_TRUE(sites) << error;
    const DescribedSiteEntry& entry = sites->entries.at(0);
    if ((mode & 044) == 0) {
      ASSERT_TRUE(entry.site) << entry.error;
      EXPECT_EQ(entry.site->key, "k-literal");
    } else {
      EXPECT_EQ(entry.error, conf +
                                 ": [site literal] key key: refused: the file is readable by "
                                 "group or others (chmod go-rwx it, or use key-file or key-env)")
          << std::oct << mode;
    }
  }
}

TEST(SiteDescriptions, KeysComeFromTheEnvironment) {
  ScopedEnv env;
  env.Set("KORVANE_TEST_QUOTE_KEY", "k-env");
  const std::string text =
      "[site envkey]\nurl = http://x/{symbol}?k={key}\nformat = json\nsymbols = T:{code}\n"
      "key-env = KORVANE_TEST_QUOTE_KEY\n";
  std::string error;
  const auto sites = ParseSiteDescriptions(
      text, "/nowhere/korvane.conf", SystemDescriptionContext("/nowhere/korvane.conf"), error);
  ASSERT_TRUE(sites);
  ASSERT_TRUE(sites->entries.at(0).site) << sites->entries.at(0).error;
  EXPECT_EQ(sites->entries.at(0).site->key, "k-env");
}

TEST(SiteDescriptions, AValueGLibCannotReadIsAFaultOfItsKey) {
  const std::string text =
      "[site escapes]\nurl = http://x/{symbol}\nformat = json\nsymbols = T:{code}\n"
      "last = /a\xff\n";
  std::string error;
  const auto sites =
      ParseSiteDescriptions(text, "k.conf", SystemDescriptionContext("k.conf"), error);
  ASSERT_TRUE(sites);
  EXPECT_TRUE(sites->entries.at(0).error.starts_with("k.conf: [site escapes] key last: "))
      << sites->entries.at(0).error;
}

TEST(SiteDescriptions, NamesThatAreNotUtf8AreShownValid) {
  const std::string text =
      "[site demo]\nurl = http://x/{symbol}\nformat = json\nsymbols = T:{code}\n"
      "pr\xff\xfeice = /p\n";
  std::string error;
  const auto sites =
      ParseSiteDescriptions(text, "k.conf", SystemDescriptionContext("k.conf"), error);
  ASSERT_TRUE(sites) << error;
  EXPECT_EQ(sites->entries.at(0).error,
            "k.conf: [site demo] key pr\xEF\xBF\xBD\xEF\xBF\xBDice: unknown key");
}

TEST(SiteDescriptions, TextThatIsNoKeyFileSaysWhy) {
  std::string error;
  EXPECT_FALSE(ParseSiteDescriptions("[site x\nurl = y\n", "k.conf", {}, error));
  EXPECT_TRUE(error.starts_with("k.conf: ")) << error;
}

TEST(SiteDescriptions, ZonesAreKnownFromTheSystemsData) {
  EXPECT_TRUE(IsKnownTimeZone("America/Toronto"));
  EXPECT_TRUE(IsKnownTimeZone("UTC"));
  EXPECT_FALSE(IsKnownTimeZone("Mars/Olympus"));
}

}  // namespace
}  // namespace korvane
