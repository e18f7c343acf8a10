#include "quotes/described_reply.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

// Readers of these tests note what they were handed, in order, and answer
// with one fixed moment: the zone rules are the platform's, tested there.
std::vector<std::string> handedTimes;
const std::string kAnyMoment = "2026-12-16T16:05:00-05:00";

TradeTimeReader EchoTime() {
  return [](std::string_view text, TimeFormat format, std::string_view pattern,
            std::string_view zone) -> std::optional<std::string> {
    handedTimes.push_back(std::string(text) + "|" + std::to_string(static_cast<int>(format)) + "|" +
                          std::string(pattern) + "|" + std::string(zone));
    if (text == "bad") return std::nullopt;
    return kAnyMoment;
  };
}

std::optional<std::string> Shown(const std::optional<MarketMoment>& moment) {
  if (!moment) return std::nullopt;
  return IsoText(*moment);
}

SiteDescription JsonSite(std::map<std::string, std::string> places) {
  SiteDescription site;
  site.name = "jsondemo";
  site.format = ReplyFormat::kJson;
  site.symbolRules = {{"T", "", ".TO"}, {"Q", "", ""}};
  for (const auto& [key, value] : places) {
    if (key == "quotes") {
      site.quotes = value;
    } else if (key == "error") {
      site.error = value;
    } else if (key == "symbol") {
      site.symbol = ReplyPlace{value, 0};
    } else {
      for (std::size_t i = 0; i < kDescribedColumnCount; ++i)
        if (kDescribedColumnKeys[i] == key) site.columns[i] = ReplyPlace{value, 0};
    }
  }
  return site;
}

const std::vector<AskedSymbol> kAsked = {{"T:ABC", "ABC.TO"}, {"Q:ABCD", "ABCD"}};

DescribedReply Read(const SiteDescription& site, std::string_view reply,
                    const std::vector<AskedSymbol>& asked = kAsked) {
  handedTimes.clear();
  DescribedReplyReader reader(site, EchoTime());
  return reader.Read(reply, asked);
}

std::vector<std::string> Symbols(const DescribedReply& reply) {
  std::vector<std::string> symbols;
  for (const SiteRow& row : reply.rows)
    symbols.push_back(row.symbol + "=" + row.quote.symbol);
  return symbols;
}

TEST(DescribedReply, FillsEveryCommonColumnFromItsPointer) {
  const SiteDescription site = JsonSite({{"quotes", "/data"},
                                         {"symbol", "/sym"},
                                         {"last", "/p/last"},
                                         {"change", "/chg"},
                                         {"change-percent", "/pct"},
                                         {"bid", "/bid"},
                                         {"ask", "/ask"},
                                         {"open", "/o"},
                                         {"day-high", "/h"},
                                         {"day-low", "/l"},
                                         {"year-high", "/yh"},
                                         {"year-low", "/yl"},
                                         {"volume", "/v"},
                                         {"currency", "/cur"},
                                         {"date", "/d"},
                                         {"time", "/t"}});
  const DescribedReply reply = Read(site, R"({"data": [
    {"sym": "ABC.TO", "p": {"last": 14.36}, "chg": "+0.23", "pct": "1.63 %", "bid": "1,014.35",
     "ask": 14.38, "o": -1e2, "h": 14, "l": "14.21", "yh": 15.15, "yl": 9.74, "v": 72800,
     "cur": " CAD ", "d": "2026-12-16", "t": "16:05"}]})");
  ASSERT_EQ(reply.failure, "");
  ASSERT_EQ(reply.rows.size(), 1u);
  const SiteRow& row = reply.rows[0];
  EXPECT_EQ(row.symbol, "ABC.TO");
  EXPECT_EQ(row.message, "");
  const Quote& quote = row.quote;
  EXPECT_EQ(quote.symbol, "T:ABC");
  EXPECT_EQ(quote.site, "jsondemo");
  EXPECT_EQ(quote.last, 14.36);
  EXPECT_EQ(quote.change, 0.23);
  EXPECT_EQ(quote.changePercent, 1.63);
  EXPECT_EQ(quote.bid, 1014.35);
  EXPECT_EQ(quote.ask, 14.38);
  EXPECT_EQ(quote.open, -100);
  EXPECT_EQ(quote.dayHi, 14);
  EXPECT_EQ(quote.dayLo, 14.21);
  EXPECT_EQ(quote.yearHi, 15.15);
  EXPECT_EQ(quote.yearLo, 9.74);
  EXPECT_EQ(quote.volume, 72800);
  EXPECT_EQ(quote.currency, "CAD");
  EXPECT_EQ(Shown(quote.lastTraded), kAnyMoment);
  EXPECT_EQ(handedTimes, std::vector<std::string>{"2026-12-16 16:05|0||America/Toronto"});
}

TEST(DescribedReply, ValuesThatAreNoNumberLeaveTheirColumnEmpty) {
  const SiteDescription site =
      JsonSite({{"symbol", "/s"}, {"last", "/v"}, {"change-percent", "/v"}});
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"12.5", 12.5},
      {"\"12.5\"", 12.5},
      {"\" 1,234.5 \"", 1234.5},
      {"\"-0.5\"", -0.5},
      {"\"+0.5\"", 0.5},
      {"\"12-3/8\"", 12.375},
      {"null", std::nullopt},
      {"\"\"", std::nullopt},
      {"\"N/A\"", std::nullopt},
      {"\"-\"", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"\"1e5\"", std::nullopt},
      {"\"inf\"", std::nullopt},
      {"true", std::nullopt},
      {"[1]", std::nullopt},
      {"{}", std::nullopt},
      {"\"5%\"", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    const DescribedReply reply = Read(site, R"([{"s": "ABCD", "v": )" + value + "}]");
    ASSERT_EQ(reply.failure, "") << value;
    ASSERT_EQ(reply.rows.size(), 1u) << value;
    EXPECT_EQ(reply.rows[0].quote.last, expected) << value;
  }
  // A trailing % is read for the change in percent alone.
  const DescribedReply percent = Read(site, R"([{"s": "ABCD", "v": " -1.25% "}])");
  EXPECT_EQ(percent.rows.at(0).quote.changePercent, -1.25);
  EXPECT_EQ(percent.rows.at(0).quote.last, std::nullopt);
  const DescribedReply absent = Read(site, R"([{"s": "ABCD"}])");
  EXPECT_EQ(absent.rows.at(0).quote.last, std::nullopt);
}

TEST(DescribedReply, QuotesAreARootArrayAnArrayAtAPointerOrMembersKeyedBySymbol) {
  const std::vector<std::string> both = {"ABC.TO=T:ABC", "ABCD=Q:ABCD"};
  struct Case {
    std::map<std::string, std::string> places;
    std::string reply;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {{{"symbol", "/s"}, {"last", "/p"}}, R"([{"s":"ABCD","p":1},{"s":"ABC.TO","p":2}])", both},
      {{{"quotes", "/a/b~1c/1"}, {"symbol", "/s"}, {"last", "/p"}},
       R"({"a":{"b/c":[0,[{"s":"abc.to","p":1},{"s":"ABCD","p":2}]]}})",
       {"abc.to=T:ABC", "ABCD=Q:ABCD"}},
      {{{"quotes", "/quotes"}, {"last", "/p"}},
       R"({"quotes":{"ABCD":{"p":1},"ABC.TO":{"p":2}}})",
       both},
      {{{"quotes", "/quotes"}, {"last", ""}}, R"({"quotes":{"ABCD":1.5,"ABC.TO":2}})", both},
      {{{"quotes", "/quotes"}, {"symbol", "/s"}, {"last", "/p"}},
       R"({"quotes":{"x":{"s":"ABCD","p":1},"y":{"s":"ABC.TO","p":2}}})",
       both},
      {{{"symbol", "/s"}, {"last", "/p"}}, R"({"s":"ABCD","p":1})", {"ABCD=Q:ABCD"}},
      {{{"symbol", "/s"}}, R"([])", {}},
      {{{"symbol", "/0"}, {"last", "/1"}}, R"([["ABCD", 1], ["ABC.TO", 2]])", both},
  };
  for (const Case& test : cases) {
    const DescribedReply reply = Read(JsonSite(test.places), test.reply);
    EXPECT_EQ(reply.failure, "") << test.reply;
    EXPECT_EQ(Symbols(reply), test.rows) << test.reply;
  }
}

TEST(DescribedReply, RowsNobodyAskedForComeLastUnderTheirSiteSymbol) {
  const DescribedReply reply = Read(JsonSite({{"symbol", "/s"}, {"last", "/p"}}),
                                    R"([{"s":"XYZ","p":1},{"s":"ABCD","p":2},{"s":"ABCD","p":3},
                                        {"s":"  "},{"p":5},{"s":"ABC.TO","p":4}])");
  EXPECT_EQ(reply.failure, "");
  EXPECT_EQ(Symbols(reply), (std::vector<std::string>{"ABC.TO=T:ABC", "ABCD=Q:ABCD", "XYZ=XYZ"}));
  EXPECT_EQ(reply.rows.at(1).quote.last, 2);  // the first quote of a symbol counts
  EXPECT_EQ(reply.rows.at(2).quote.site, "jsondemo");
}

TEST(DescribedReply, ASingleSymbolsQuoteIsTheAskedOne) {
  SiteDescription site = JsonSite({{"last", "/price"}});
  site.oneSymbolPerRequest = true;
  const std::vector<AskedSymbol> one = {{"T:ABC", "ABC.TO"}};
  EXPECT_EQ(Symbols(Read(site, R"({"price": 1})", one)),
            (std::vector<std::string>{"ABC.TO=T:ABC"}));
  EXPECT_EQ(Symbols(Read(site, R"([{"price": 1}, {"price": 2}])", one)),
            (std::vector<std::string>{"ABC.TO=T:ABC"}));
  EXPECT_EQ(Read(site, R"({"price": 1})", {}).rows.size(), 0u);
}

TEST(DescribedReply, ARepliesThatDoesNotFitFailsTheBatchSayingWhatAndWhere) {
  struct Case {
    std::map<std::string, std::string> places;
    std::string reply;
    std::string failure;
  };
  const std::string prefix = "jsondemo: reply not understood: ";
  const std::vector<Case> cases = {
      {{{"symbol", "/s"}},
       "<html><body>Service down</body></html>",
       prefix + "not JSON (The JSON document has an improper structure: missing or superfluous "
                "commas, braces, missing keys, etc.); it begins \"<html><body>Service "
                "down</body></html>\""},
      {{{"symbol", "/s"}}, "", prefix + "not JSON (Empty: no JSON found); it begins \"\""},
      {{{"quotes", "/data"}, {"symbol", "/s"}}, R"({"items":[]})", prefix + "nothing at \"/data\""},
      {{{"quotes", "/data"}, {"symbol", "/s"}},
       R"({"data":"none"})",
       prefix + "\"/data\" is a text, not an array or object of quotes"},
      {{{"symbol", "/s"}},
       "42",
       prefix + "the reply is a number, not an array or object of quotes"},
      {{{"symbol", "/s"}, {"last", "/p"}},
       R"([{"s":"ABCD"}, 7])",
       prefix + "quote 1 in the reply is a number, not an object"},
      {{{"last", "/p"}},
       R"([{"p":1},{"p":2}])",
       prefix + "2 quotes in the reply, but the description has no symbol key to tell them apart"},
      {{{"error", "/error/message"}, {"symbol", "/s"}},
       R"({"error":{"code":401,"message":"Invalid API key.\nSee the docs."}})",
       "jsondemo says: Invalid API key. See the docs."},
      {{{"error", "/error"}, {"symbol", "/s"}},
       R"({"error":{"code":429}})",
       "jsondemo says: {\"code\":429}"},
  };
  for (const Case& test : cases) {
    const DescribedReply reply = Read(JsonSite(test.places), test.reply);
    EXPECT_EQ(reply.failure, test.failure) << test.reply;
    EXPECT_TRUE(reply.rows.empty()) << test.reply;
  }
}

TEST(DescribedReply, AnEmptyErrorIsNoError) {
  const SiteDescription site = JsonSite({{"error", "/error"}, {"symbol", "/s"}, {"quotes", "/q"}});
  for (const char* error : {"null", "false", "\"\"", "\" \"", "{}", "[]"}) {
    const DescribedReply reply =
        Read(site, std::string(R"({"error":)") + error + R"(,"q":[{"s":"ABCD"}]})");
    EXPECT_EQ(reply.failure, "") << error;
    EXPECT_EQ(reply.rows.size(), 1u) << error;
  }
  EXPECT_EQ(Read(site, R"({"q":[{"s":"ABCD"}]})").failure, "");
}

TEST(DescribedReply, WhatItShowsOfAReplyStaysOnOneLine) {
  const SiteDescription site = JsonSite({{"error", "/e"}, {"symbol", "/s"}, {"currency", "/c"}});
  EXPECT_EQ(Read(site, std::string("<p>\r\nDown\0\x7f</p>", 15)).failure,
            "jsondemo: reply not understood: not JSON (The JSON document has an improper "
            "structure: missing or superfluous commas, braces, missing keys, etc.); it begins "
            "\"<p>  Down  </p>\"");
  EXPECT_EQ(Read(site, R"({"e":"line one\nline two\u0000"})").failure,
            "jsondemo says: line one line two ");
  // A symbol that would break a line, or that is longer than any symbol, is
  // no symbol: its quote is passed over.
  const DescribedReply reply =
      Read(site, R"([{"s":"AB\nCD","c":"x"},{"s":"ABCD","c":"US\tD"},{"s":")" +
                     std::string(101, 'A') + R"("},{"s":")" + std::string(100, 'B') + R"("}])");
  EXPECT_EQ(Symbols(reply), (std::vector<std::string>{"ABCD=Q:ABCD", std::string(100, 'B') + "=" +
                                                                         std::string(100, 'B')}));
  EXPECT_EQ(reply.rows.at(0).quote.currency, "US D");
}

TEST(DescribedReply, TheKeyNeverShowsInAFailure) {
  SiteDescription site = JsonSite({{"error", "/e"}, {"symbol", "/s"}});
  site.key = "k-secret";
  EXPECT_EQ(Read(site, R"({"e":"key k-secret is invalid"})").failure,
            "jsondemo says: key *** is invalid");
  EXPECT_EQ(Read(site, "k-secret").failure,
            "jsondemo: reply not understood: not JSON (The JSON document has an improper "
            "structure: missing or superfluous commas, braces, missing keys, etc.); it begins "
            "\"***\"");
}

TEST(DescribedReply, TimesGoToTheTimeReaderInTheirZone) {
  SiteDescription site = JsonSite({{"symbol", "/s"}, {"time", "/t"}});
  site.timeFormat = TimeFormat::kUnix;
  const DescribedReply reply =
      Read(site, R"([{"s":"ABC.TO","t":1765919100},{"s":"ABCD","t":"bad"},{"s":"X.TO","t":1.5},
                    {"s":"ZZ","t":"12:00"}])");
  ASSERT_EQ(reply.rows.size(), 4u);
  EXPECT_EQ(Shown(reply.rows[0].quote.lastTraded), kAnyMoment);
  EXPECT_EQ(reply.rows[1].quote.lastTraded, std::nullopt);
  EXPECT_EQ(Shown(reply.rows[2].quote.lastTraded), kAnyMoment);
  // Rows nobody asked for: the zone of the exchange whose rule fits.
  EXPECT_EQ(handedTimes,
            (std::vector<std::string>{"1765919100|1||America/Toronto", "bad|1||America/New_York",
                                      "1.5|1||America/Toronto", "12:00|1||America/New_York"}));

  site.timeZone = "Europe/London";
  site.timeFormat = TimeFormat::kPattern;
  site.timePattern = "%d.%m.%Y %H:%M";
  site.columns[static_cast<std::size_t>(DescribedColumn::kDate)] = ReplyPlace{"/d", 0};
  const DescribedReply both = Read(site, R"([{"s":"ABCD","d":"16.12.2026","t":"16:05"},
                                             {"s":"ABC.TO","d":"16.12.2026"}])");
  ASSERT_EQ(both.rows.size(), 2u);
  EXPECT_EQ(handedTimes,
            (std::vector<std::string>{"16.12.2026 16:05|3|%d.%m.%Y %H:%M|Europe/London",
                                      "16.12.2026|3|%d.%m.%Y %H:%M|Europe/London"}));
}

TEST(DescribedReply, MarketZonesFollowTheHostsExchange) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"T:ABC", "America/Toronto"},
                                                                  {"V:GRZ", "America/Toronto"},
                                                                  {"A:CRB", "America/Toronto"},
                                                                  {"M:LVQ", "America/Toronto"},
                                                                  {"Q:ABCD", "America/New_York"},
                                                                  {"Z:AB", "America/New_York"},
                                                                  {"I:$INDU", "America/New_York"},
                                                                  {"MPCGX", "UTC"},
                                                                  {"X:ABC", "UTC"}};
  for (const auto& [host, zone] : cases)
    EXPECT_EQ(MarketZoneOf(host), zone) << host;
}

SiteDescription CsvSite(std::map<std::string, ReplyPlace> places, bool header = true,
                        char delimiter = ',') {
  SiteDescription site;
  site.name = "csvdemo";
  site.format = ReplyFormat::kCsv;
  site.header = header;
  site.delimiter = delimiter;
  site.symbolRules = {{"T", "", ".TO"}, {"Q", "", ""}};
  for (const auto& [key, place] : places) {
    if (key == "symbol") site.symbol = place;
    for (std::size_t i = 0; i < kDescribedColumnCount; ++i)
      if (kDescribedColumnKeys[i] == key) site.columns[i] = place;
  }
  return site;
}

TEST(DescribedReply, CsvColumnsAreFoundByNameExactlyThenIgnoringCaseOrByNumber) {
  const SiteDescription site = CsvSite({{"symbol", {"Symbol", 0}},
                                        {"last", {"Price", 0}},
                                        {"change-percent", {"Chg%", 0}},
                                        {"volume", {"6", 6}},
                                        {"currency", {"cur", 0}}});
  const DescribedReply reply = Read(site,
                                    "Symbol,PRICE,Price,chg%,Chg%,Vol,cur\r\n"
                                    "ABCD,1,2,3,\"+0.99%\",\"1,200\",USD\r\n"
                                    "abc.to,4,5,6,-,N/A,\r\n"
                                    "NEW,7,8\r\n");
  ASSERT_EQ(reply.failure, "");
  ASSERT_EQ(Symbols(reply), (std::vector<std::string>{"abc.to=T:ABC", "ABCD=Q:ABCD", "NEW=NEW"}));
  const Quote& abcd = reply.rows[1].quote;
  EXPECT_EQ(abcd.last, 2);  // "Price" is the exact name; "PRICE" only the same ignoring case
  EXPECT_EQ(abcd.changePercent, 0.99);
  EXPECT_EQ(abcd.volume, 1200);
  EXPECT_EQ(abcd.currency, "USD");
  const Quote& abc = reply.rows[0].quote;
  EXPECT_EQ(abc.changePercent, std::nullopt);
  EXPECT_EQ(abc.volume, std::nullopt);
  EXPECT_EQ(abc.currency, std::nullopt);
  EXPECT_EQ(reply.rows[2].quote.last, 8);
  EXPECT_EQ(reply.rows[2].quote.volume, std::nullopt);  // a short row: the rest is empty

  const DescribedReply caseless =
      Read(CsvSite({{"symbol", {"SYMBOL", 0}}, {"last", {"Vol", 0}}}), "symbol,vol\nABCD,12\n");
  EXPECT_EQ(caseless.failure, "");
  EXPECT_EQ(caseless.rows.at(0).quote.last, 12);
}

TEST(DescribedReply, CsvWithoutAHeaderAndWithItsOwnDelimiter) {
  const SiteDescription site = CsvSite({{"symbol", {"1", 1}}, {"last", {"2", 2}}}, false, ';');
  const DescribedReply reply = Read(site, "ABCD;1,500.5\nABC.TO;2\n");
  ASSERT_EQ(reply.failure, "");
  EXPECT_EQ(reply.rows.at(0).quote.last, 2);
  EXPECT_EQ(reply.rows.at(1).quote.last, 1500.5);
  EXPECT_EQ(Read(site, "").rows.size(), 0u);
}

TEST(DescribedReply, ACsvReplyThatDoesNotFitFailsTheBatch) {
  const std::string prefix = "csvdemo: reply not understood: ";
  const SiteDescription site = CsvSite({{"symbol", {"symbol", 0}}, {"last", {"last", 0}}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", prefix + "no header line, the reply is empty"},
      {"<html><body>Oops</body></html>\n", prefix + "no column \"last\" in the header (line 1)"},
      {"symbol,last\nABCD,\"1\n", prefix + "a quoted field left open at line 2"},
      {"symbol,last\nABCD,1\nABC.TO,2\"\n", prefix + "a quote inside an unquoted field at line 3"},
  };
  for (const auto& [text, failure] : cases) {
    const DescribedReply reply = Read(site, text);
    EXPECT_EQ(reply.failure, failure) << text;
    EXPECT_TRUE(reply.rows.empty()) << text;
  }
  const SiteDescription noSymbol = CsvSite({{"last", {"last", 0}}});
  EXPECT_EQ(Read(noSymbol, "last\n1\n").failure,
            prefix +
                "a row at line 2, but the description has no symbol column to tell the rows "
                "apart");
  EXPECT_EQ(Symbols(Read(noSymbol, "last\n1\n", {{"T:ABC", "ABC.TO"}})),
            (std::vector<std::string>{"ABC.TO=T:ABC"}));
}

}  // namespace
}  // namespace korvane
