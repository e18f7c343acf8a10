#include "quotes/site_description.h"

#include <gtest/gtest.h>

#include <map>

#include "quotes/described_request.h"

namespace korvane {
namespace {

// The world of these tests: two variables, two key files, two zones.
DescriptionContext TestContext(bool readableByOthers = false) {
  DescriptionContext context;
  context.environment = [](const std::string& name) -> std::optional<std::string> {
    static const std::map<std::string, std::string> variables = {{"DEMO_KEY", " k-env \n"},
                                                                 {"EMPTY_KEY", ""}};
    const auto found = variables.find(name);
    return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  context.readKeyFile = [](const std::string& path) -> KeyFileReading {
    if (path == "good.key") return {"  k-file\t", {}};
    if (path == "blank.key") return {"   ", {}};
    return {std::nullopt, "has group or other permissions (chmod go-rwx it)"};
  };
  context.knownZone = [](const std::string& zone) {
    return zone == "America/Toronto" || zone == "UTC";
  };
  context.descriptionsReadableByOthers = readableByOthers;
  return context;
}

const std::vector<DescriptionEntry> kJsonSite = {
    {"url", "https://q.example/v1/quotes?s={symbols}&apikey={key}"},
    {"format", "json"},
    {"symbols", "T:{code}.TO; Q:{code}"},
    {"key-env", "DEMO_KEY"},
};

std::vector<DescriptionEntry> With(std::vector<DescriptionEntry> entries,
                                   std::vector<DescriptionEntry> more) {
  for (DescriptionEntry& entry : more) {
    bool replaced = false;
    for (DescriptionEntry& existing : entries) {
      if (existing.key == entry.key) {
        existing.value = entry.value;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<DescriptionEntry> Without(std::vector<DescriptionEntry> entries, std::string key) {
  std::erase_if(entries, [&](const DescriptionEntry& entry) { return entry.key == key; });
  return entries;
}

SiteDescription Valid(const std::vector<DescriptionEntry>& entries,
                      const DescriptionContext& context = TestContext()) {
  DescriptionResult result = ReadSiteDescription("demo", entries, context);
  if (auto* fault = std::get_if<DescriptionFault>(&result)) {
    ADD_FAILURE() << fault->key << ": " << fault->reason;
    return {};
  }
  return std::get<SiteDescription>(result);
}

TEST(SiteDescription, AGroupLeavingKeysOutGetsTheirDefaults) {
  const SiteDescription site = Valid(kJsonSite);
  EXPECT_EQ(site.name, "demo");
  EXPECT_FALSE(site.oneSymbolPerRequest);
  EXPECT_EQ(site.batch, 50);
  EXPECT_EQ(site.separator, ",");
  EXPECT_EQ(site.key, "k-env");
  EXPECT_EQ(site.format, ReplyFormat::kJson);
  EXPECT_FALSE(site.quotes);
  EXPECT_FALSE(site.error);
  EXPECT_FALSE(site.symbol);
  for (const auto& column : site.columns)
    EXPECT_FALSE(column);
  EXPECT_EQ(site.timeFormat, TimeFormat::kIso8601);
  EXPECT_EQ(site.timeZone, "");
  EXPECT_EQ(site.minInterval, 0);
  EXPECT_EQ(site.timeout, 60);
  EXPECT_EQ(site.maxWait, 30);
  EXPECT_EQ(site.caFile, "");
  EXPECT_EQ(site.delimiter, ',');
  EXPECT_TRUE(site.header);
  EXPECT_EQ(site.symbolRules, (std::vector<SymbolRule>{{"T", "", ".TO"}, {"Q", "", ""}}));

  const SiteDescription single = Valid(With(kJsonSite, {{"url", "http://q.example/{symbol}"}}));
  EXPECT_TRUE(single.oneSymbolPerRequest);
  EXPECT_EQ(single.batch, 1);
}

TEST(SiteDescription, ReadsEveryKeyItIsGiven) {
  const SiteDescription site =
      Valid(With(kJsonSite, {{"separator", "+"},
                             {"batch", "20"},
                             {"headers", "X-Api-Key: {key}; Accept: application/json"},
                             {"quotes", "/data/items"},
                             {"error", "/error/message"},
                             {"symbol", "/sym"},
                             {"last", "/price"},
                             {"change-percent", "/a~1b~0c"},
                             {"time", ""},
                             {"time-format", "%Y-%m-%d %H:%M"},
                             {"time-zone", "America/Toronto"},
                             {"indices", "I:$INDU=^DJI ; T:TI0000 = ^GSPTSE"},
                             {"min-interval", "1.5"},
                             {"timeout", "10"},
                             {"max-wait", "0"},
                             {"ca-file", "/etc/ca.pem"}}));
  EXPECT_EQ(site.separator, "+");
  EXPECT_EQ(site.batch, 20);
  EXPECT_EQ(site.headers,
            (std::vector<HeaderTemplate>{{"X-Api-Key", "{key}"}, {"Accept", "application/json"}}));
  EXPECT_EQ(site.quotes, "/data/items");
  EXPECT_EQ(site.error, "/error/message");
  EXPECT_EQ(site.symbol, (ReplyPlace{"/sym", 0}));
  EXPECT_EQ(site.Column(DescribedColumn::kLast), (ReplyPlace{"/price", 0}));
  EXPECT_EQ(site.Column(DescribedColumn::kChangePercent), (ReplyPlace{"/a~1b~0c", 0}));
  EXPECT_EQ(site.Column(DescribedColumn::kTime), (ReplyPlace{"", 0}));
  EXPECT_FALSE(site.Column(DescribedColumn::kBid));
  EXPECT_EQ(site.timeFormat, TimeFormat::kPattern);
  EXPECT_EQ(site.timePattern, "%Y-%m-%d %H:%M");
  EXPECT_EQ(site.timeZone, "America/Toronto");
  EXPECT_EQ(site.indices, (std::vector<IndexPair>{{"I:$INDU", "^DJI"}, {"T:TI0000", "^GSPTSE"}}));
  EXPECT_EQ(site.minInterval, 1.5);
  EXPECT_EQ(site.timeout, 10);
  EXPECT_EQ(site.maxWait, 0);
  EXPECT_EQ(site.caFile, "/etc/ca.pem");
}

TEST(SiteDescription, CsvColumnsAreNamedOrNumbered) {
  const SiteDescription site = Valid(With(kJsonSite, {{"format", "csv"},
                                                      {"delimiter", "\t"},
                                                      {"header", "false"},
                                                      {"symbol", "1"},
                                                      {"last", "4"}}));
  EXPECT_EQ(site.delimiter, '\t');
  EXPECT_FALSE(site.header);
  EXPECT_EQ(site.symbol, (ReplyPlace{"1", 1}));
  EXPECT_EQ(site.Column(DescribedColumn::kLast), (ReplyPlace{"4", 4}));
  const SiteDescription named =
      Valid(With(kJsonSite, {{"format", "csv"}, {"symbol", "Symbol"}, {"last", "Last Price"}}));
  EXPECT_EQ(named.Column(DescribedColumn::kLast), (ReplyPlace{"Last Price", 0}));
}

TEST(SiteDescription, KeysComeFromTheFileTheEnvironmentOrAKeyFile) {
  EXPECT_EQ(Valid(With(Without(kJsonSite, "key-env"), {{"key", "k-literal"}})).key, "k-literal");
  EXPECT_EQ(Valid(kJsonSite).key, "k-env");
  EXPECT_EQ(Valid(With(Without(kJsonSite, "key-env"), {{"key-file", "good.key"}})).key, "k-file");
  // A key nobody uses is no fault; a site may need none.
  EXPECT_EQ(Valid(Without(With(kJsonSite, {{"url", "http://q.example/{symbol}"}}), "key-env")).key,
            "");
}

struct FaultCase {
  const char* what;
  std::vector<DescriptionEntry> entries;
  DescriptionFault fault;
  bool readableByOthers = false;
};

TEST(SiteDescription, EachFaultNamesItsKeyAndWhatIsWrong) {
  const std::vector<DescriptionEntry> csv = With(kJsonSite, {{"format", "csv"}});
  const std::string notPointer =
      " is not a JSON pointer (RFC 6901): empty, or \"/\" before each name, with ~0 for ~ and "
      "~1 for /";
  const std::vector<FaultCase> cases = {
      {"unknown key", With(kJsonSite, {{"price", "/p"}}), {"price", "unknown key"}},
      {"localised key", With(kJsonSite, {{"url[fr]", "x"}}), {"url[fr]", "unknown key"}},
      {"no url",
       Without(kJsonSite, "url"),
       {"url", "missing: a described site needs its request template"}},
      {"no format",
       Without(kJsonSite, "format"),
       {"format", "missing: a described site needs a format, json or csv"}},
      {"no symbols",
       Without(kJsonSite, "symbols"),
       {"symbols", "missing: a described site needs its symbol rules, such as T:{code}.TO"}},
      {"no placeholder",
       With(kJsonSite, {{"url", "https://q.example/quote"}}),
       {"url", "the template holds neither {symbol} nor {symbols}"}},
      {"both placeholders",
       With(kJsonSite, {{"url", "https://q.example/{symbol}?s={symbols}"}}),
       {"url", "the template holds more than one {symbol} or {symbols}"}},
      {"unknown placeholder",
       With(kJsonSite, {{"url", "https://q.example/{symbols}/{token}"}}),
       {"url", "unknown placeholder {token} (only {symbol}, {symbols}, {key})"}},
      {"open brace",
       With(kJsonSite, {{"url", "https://q.example/{symbols"}}),
       {"url", "a \"{\" that is never closed"}},
      {"ftp",
       With(kJsonSite, {{"url", "ftp://q.example/{symbols}"}}),
       {"url", "the template starts with neither http:// nor https://"}},
      {"blank in url",
       With(kJsonSite, {{"url", "https://q.example/a b/{symbols}"}}),
       {"url", "a blank or control character in the template"}},
      {"format",
       With(kJsonSite, {{"format", "xml"}}),
       {"format", "unknown format \"xml\" (json or csv)"}},
      {"pointer", With(kJsonSite, {{"last", "price"}}), {"last", "\"price\"" + notPointer}},
      {"pointer escape",
       With(kJsonSite, {{"quotes", "/a~2"}}),
       {"quotes", "\"/a~2\"" + notPointer}},
      {"pointer at end", With(kJsonSite, {{"error", "/a~"}}), {"error", "\"/a~\"" + notPointer}},
      {"literal key in an open file",
       With(Without(kJsonSite, "key-env"), {{"key", "secret"}}),
       {"key",
        "refused: the file is readable by group or others (chmod go-rwx it, or use key-file or "
        "key-env)"},
       true},
      {"key file open to others",
       With(Without(kJsonSite, "key-env"), {{"key-file", "open.key"}}),
       {"key-file", "refused: open.key has group or other permissions (chmod go-rwx it)"}},
      {"blank key file",
       With(Without(kJsonSite, "key-env"), {{"key-file", "blank.key"}}),
       {"key-file", "refused: blank.key holds no key on its first line"}},
      {"unset variable",
       With(kJsonSite, {{"key-env", "NO_SUCH_VARIABLE"}}),
       {"key-env", "environment variable \"NO_SUCH_VARIABLE\" is not set"}},
      {"empty variable",
       With(kJsonSite, {{"key-env", "EMPTY_KEY"}}),
       {"key-env", "environment variable \"EMPTY_KEY\" is not set"}},
      {"two key sources",
       With(kJsonSite, {{"key", "k"}}),
       {"key-env",
        "a second source of the key beside key (give one of key, key-env and key-file)"}},
      {"key used but not given",
       Without(kJsonSite, "key-env"),
       {"key", "missing: the request holds {key}, but none of key, key-env and key-file is given"}},
      {"batch with one symbol",
       With(kJsonSite, {{"url", "https://q.example/{symbol}"}, {"batch", "5"}}),
       {"batch", "a template with {symbol} asks for one symbol a request"}},
      {"batch too large",
       With(kJsonSite, {{"batch", "1001"}}),
       {"batch", "\"1001\" is not a whole number from 1 to 1000"}},
      {"bad rule",
       With(kJsonSite, {{"symbols", "T:{code}.TO; Q-{code}"}}),
       {"symbols",
        "\"Q-{code}\" is not a rule such as T:{code}.TO (an exchange's capital letters, a colon, "
        "and a form holding {code} once)"}},
      {"rule without code",
       With(kJsonSite, {{"symbols", "T:ABC"}}),
       {"symbols",
        "\"T:ABC\" is not a rule such as T:{code}.TO (an exchange's capital letters, a colon, "
        "and a form holding {code} once)"}},
      {"bad index",
       With(kJsonSite, {{"indices", "I:$INDU"}}),
       {"indices", "\"I:$INDU\" is not a pair such as I:$INDU=^DJI"}},
      {"bad header",
       With(kJsonSite, {{"headers", "X Key: {key}"}}),
       {"headers", "\"X Key: {key}\" is not a header such as X-Api-Key: {key}"}},
      {"header placeholder",
       With(kJsonSite, {{"headers", "X-Symbols: {symbols}"}}),
       {"headers", "unknown placeholder {symbols} (only {key})"}},
      {"csv key in json",
       With(kJsonSite, {{"delimiter", ";"}}),
       {"delimiter", "only for format csv"}},
      {"json key in csv", With(csv, {{"quotes", "/q"}}), {"quotes", "only for format json"}},
      {"two-character delimiter",
       With(csv, {{"delimiter", ";;"}}),
       {"delimiter", "\";;\" is not one character other than a quote"}},
      {"header not boolean",
       With(csv, {{"header", "maybe"}}),
       {"header", "\"maybe\" is neither true nor false"}},
      {"named column without header",
       With(csv, {{"header", "false"}, {"last", "Price"}}),
       {"last", "the column \"Price\" is named, but header is false: number it"}},
      {"column 0",
       With(csv, {{"last", "0"}}),
       {"last", "\"0\" is not a column number from 1 to 1000"}},
      {"time format",
       With(kJsonSite, {{"time-format", "epoch"}}),
       {"time-format", "\"epoch\" is none of unix, unix-ms, iso8601 or a strftime pattern"}},
      {"time zone",
       With(kJsonSite, {{"time-zone", "Mars/Olympus"}}),
       {"time-zone", "\"Mars/Olympus\" is not a known IANA time zone"}},
      {"negative interval",
       With(kJsonSite, {{"min-interval", "-1"}}),
       {"min-interval", "\"-1\" is not a number of seconds from 0 to 3600"}},
      {"zero timeout",
       With(kJsonSite, {{"timeout", "0"}}),
       {"timeout", "\"0\" is not a number of seconds from more than 0 to 3600"}},
      {"long wait",
       With(kJsonSite, {{"max-wait", "1e9"}}),
       {"max-wait", "\"1e9\" is not a number of seconds from 0 to 3600"}},
  };
  for (const FaultCase& test : cases) {
    const DescriptionResult result =
        ReadSiteDescription("demo", test.entries, TestContext(test.readableByOthers));
    const auto* fault = std::get_if<DescriptionFault>(&result);
    ASSERT_NE(fault, nullptr) << test.what;
    EXPECT_EQ(*fault, test.fault) << test.what;
  }
}

TEST(SiteDescription, NamesAreShortLowerCaseAndNotABuiltInSite) {
  const std::string rule = "a site's name is 1 to 32 of a-z, 0-9 and \"-\", starting with a letter";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"jsondemo", std::nullopt},
      {"a", std::nullopt},
      {"my-site-2", std::nullopt},
      {std::string(32, 'x'), std::nullopt},
      {std::string(33, 'x'), rule},
      {"", rule},
      {"2site", rule},
      {"-site", rule},
      {"Site", rule},
      {"my_site", rule},
      {"my site", rule},
      {"yahoo", "the name of a built-in site"},
      {"stockwatch", "the name of a built-in site"},
      {"canoe", "the name of a built-in site"},
  };
  for (const auto& [name, fault] : cases) {
    EXPECT_EQ(SiteNameFault(name), fault) << name;
    const DescriptionResult result = ReadSiteDescription(name, kJsonSite, TestContext());
    if (fault) {
      EXPECT_EQ(std::get<DescriptionFault>(result), (DescriptionFault{"", *fault})) << name;
    } else {
      EXPECT_TRUE(std::holds_alternative<SiteDescription>(result)) << name;
    }
  }
}

TEST(SiteDescription, SymbolRulesAndIndexPairsMakeSiteSymbols) {
  const SiteDescription site =
      Valid(With(kJsonSite, {{"symbols", "T:{code}.TO; V:{code}.V; Q:{code}; Z:NYSE:{code}"},
                             {"indices", "I:$INDU=^DJI; T:TI0000=^GSPTSE"}}));
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"T:ABC", "ABC.TO"},     {"T:ABC.PR.A", "ABC.PR.A.TO"}, {"V:GRZ", "GRZ.V"},
      {"Q:ABCD", "ABCD"},      {"Z:AB", "NYSE:AB"},           {"I:$INDU", "^DJI"},
      {"T:TI0000", "^GSPTSE"}, {"I:$SPX", std::nullopt},      {"A:CRB", std::nullopt},
      {"MPCGX", std::nullopt}, {"T:", std::nullopt},          {"t:ABC", std::nullopt},
  };
  for (const auto& [host, siteSymbol] : cases)
    EXPECT_EQ(DescribedSiteSymbol(site, host), siteSymbol) << host;
}

TEST(SiteDescription, RequestsEncodeSymbolsAndCarryTheKeyWhileShownOnesHideIt) {
  SiteDescription site = Valid(With(kJsonSite, {{"headers", "X-Api-Key: {key}; X-Plain: yes"}}));
  site.key = "k/ey&=1";
  const std::vector<std::string> symbols = {"ABC.TO", "^DJI", "A&B=C", "É"};
  const DescribedRequest request = BuildRequest(site, symbols);
  EXPECT_EQ(request.url,
            "https://q.example/v1/quotes?s=ABC.TO,%5EDJI,A%26B%3DC,%C3%89&apikey=k%2Fey%26%3D1");
  EXPECT_EQ(request.headers, (std::vector<std::string>{"X-Api-Key: k/ey&=1", "X-Plain: yes"}));
  const DescribedRequest shown = ShownRequest(site, symbols);
  EXPECT_EQ(shown.url, "https://q.example/v1/quotes?s=ABC.TO,%5EDJI,A%26B%3DC,%C3%89&apikey=***");
  EXPECT_EQ(shown.headers, (std::vector<std::string>{"X-Api-Key: ***", "X-Plain: yes"}));

  site.url = "http://q.example/q/{symbol}?token={key}&again={key}";
  EXPECT_EQ(BuildRequest(site, std::vector<std::string>{"B C"}).url,
            "http://q.example/q/B%20C?token=k%2Fey%26%3D1&again=k%2Fey%26%3D1");
}

TEST(SiteDescription, HideKeyReplacesTheKeyAsWrittenAndAsEncoded) {
  SiteDescription site;
  site.key = "s3cr&t";
  EXPECT_EQ(HideKey(site, "GET /q?k=s3cr%26t failed; key s3cr&t; s3cr&ts3cr&t"),
            "GET /q?k=*** failed; key ***; ******");
  site.key.clear();
  EXPECT_EQ(HideKey(site, "nothing to hide"), "nothing to hide");
}

TEST(SiteDescription, JsonPointersFollowRfc6901) {
  for (const char* good : {"", "/", "/a", "/a/0", "/a~0b", "/a~1b", "//", "/ a b"})
    EXPECT_TRUE(IsJsonPointer(good)) << good;
  for (const char* bad : {"a", "a/b", "~0", "/~", "/~2", "/a~b"})
    EXPECT_FALSE(IsJsonPointer(bad)) << bad;
}

}  // namespace
}  // namespace korvane
