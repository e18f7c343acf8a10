#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "demo/api_quotes.h"
#include "demo/demo_site.h"
#include "demo/rate_limit.h"
#include "demo/request_log.h"
#include "demo/site_symbols.h"
#include "demo/tls_streams.h"
#include "quotes/described_reply.h"
#include "sample_quotes.h"
#include "support/temp_dir.h"

namespace korvane::demo {
namespace {

using testing::kSampleTime;
using testing_support::TempDir;

constexpr char kKey[] = "k-demo-1";

HttpRequest Get(const std::string& path, std::map<std::string, std::string> headers = {}) {
  HttpRequest request;
  request.method = "GET";
  request.target = path;
  request.path = path;
  request.headers = std::move(headers);
  return request;
}

DemoSiteOptions Options(std::string apiKey = kKey, RateLimit limit = {},
                        std::function<double()> steady = {}) {
  DemoSiteOptions options;
  options.clock = [] { return kSampleTime; };
  options.apiKey = std::move(apiKey);
  options.rateLimit = limit;
  options.steadyClock = std::move(steady);
  return options;
}

// The market's own figures of a security at the sample time.
Quote Market(std::string_view yahooSymbol) {
  const Listing listing = Lookup(Site::kYahoo, yahooSymbol);
  EXPECT_NE(listing.security, nullptr) << yahooSymbol;
  return QuoteAt(*listing.security, kSampleTime);
}

double Cents(double price) {
  return std::round(price * 100) / 100;
}

// The replies read as a described site reads them: JSON that the strict
// reader takes, and the figures of the market.
SiteDescription JsonDescription() {
  SiteDescription site;
  site.name = "jsondemo";
  site.format = ReplyFormat::kJson;
  site.quotes = "/data";
  site.error = "/error/message";
  site.symbol = ReplyPlace{"/symbol", 0};
  site.timeFormat = TimeFormat::kUnix;
  site.columns[static_cast<std::size_t>(DescribedColumn::kLast)] = ReplyPlace{"/price", 0};
  site.columns[static_cast<std::size_t>(DescribedColumn::kChange)] = ReplyPlace{"/change", 0};
  site.columns[static_cast<std::size_t>(DescribedColumn::kBid)] = ReplyPlace{"/bid", 0};
  site.columns[static_cast<std::size_t>(DescribedColumn::kVolume)] = ReplyPlace{"/volume", 0};
  site.columns[static_cast<std::size_t>(DescribedColumn::kCurrency)] = ReplyPlace{"/currency", 0};
  site.columns[static_cast<std::size_t>(DescribedColumn::kTime)] = ReplyPlace{"/time", 0};
  return site;
}

// Notes the trade time texts the reader is handed, in order, and answers
// with one fixed moment: the zone rules are the platform's, tested there.
TradeTimeReader TimeText(std::vector<std::string>& handed) {
  return [&handed](std::string_view text, TimeFormat, std::string_view, std::string_view) {
    handed.emplace_back(text);
    return std::optional<std::string>("2026-12-16T16:05:00-05:00");
  };
}

const std::vector<AskedSymbol> kAsked = {
    {"T:ABC", "ABC.TO"}, {"T:BADSYM", "NOPE"}, {"Q:ABCD", "ABCD"}, {"I:$INDU", "^DJI"}};

TEST(ApiServices, TheJsonBatchGivesEveryKnownSymbolsFigures) {
  DemoSite site(Options());
  const HttpResponse response =
      site.Handle(Get("/api/v1/quotes?symbols=ABC.TO,NOPE,ABCD,%5EDJI&apikey=k-demo-1"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.contentType, "application/json");
  std::vector<std::string> handed;
  DescribedReplyReader reader(JsonDescription(), TimeText(handed));
  const DescribedReply reply = reader.Read(response.body, kAsked);
  ASSERT_EQ(reply.failure, "");
  ASSERT_EQ(reply.rows.size(), 3u);
  EXPECT_EQ(reply.rows[0].symbol, "ABC.TO");
  EXPECT_EQ(reply.rows[1].symbol, "ABCD");
  EXPECT_EQ(reply.rows[2].symbol, "^DJI");
  const Quote abc = Market("ABC.TO");
  const auto& quote = reply.rows[0].quote;
  EXPECT_EQ(quote.last, Cents(abc.last));
  EXPECT_NEAR(*quote.change, abc.last - abc.previousClose, 0.005);
  EXPECT_EQ(quote.bid, Cents(abc.bid));
  EXPECT_EQ(quote.volume, abc.volume);
  EXPECT_EQ(quote.currency, "CAD");
  EXPECT_TRUE(quote.lastTraded);
  EXPECT_EQ(
      handed.at(0),
      std::to_string((abc.lastTrade.dayNumber * 1440 + abc.lastTrade.minuteOfDay) * 60 + 5 * 3600));
  EXPECT_EQ(reply.rows[1].quote.currency, "USD");
  // An index has no orders and no currency.
  EXPECT_EQ(reply.rows[2].quote.bid, std::nullopt);
  EXPECT_EQ(reply.rows[2].quote.currency, std::nullopt);
}

TEST(ApiServices, TheSingleEndpointAnswersOneQuoteObjectOr404) {
  DemoSite site(Options());
  const HttpResponse response = site.Handle(Get("/api/v1/quote/ABCD", {{"x-api-key", kKey}}));
  EXPECT_EQ(response.status, 200);
  SiteDescription single = JsonDescription();
  single.quotes.reset();
  single.symbol.reset();
  single.oneSymbolPerRequest = true;
  std::vector<std::string> handed;
  DescribedReplyReader reader(single, TimeText(handed));
  const std::vector<AskedSymbol> asked = {{"Q:ABCD", "ABCD"}};
  const DescribedReply reply = reader.Read(response.body, asked);
  ASSERT_EQ(reply.failure, "");
  ASSERT_EQ(reply.rows.size(), 1u);
  EXPECT_EQ(reply.rows[0].quote.last, Cents(Market("ABCD").last));

  const HttpResponse unknown = site.Handle(Get("/api/v1/quote/NOPE?apikey=k-demo-1"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, R"({"data":[],"error":{"code":404,"message":"Unknown symbol: NOPE"}})");
}

TEST(ApiServices, AKeyIsWantedInTheQueryOrInAHeader) {
  struct Case {
    std::string siteKey;
    std::string path;
    std::map<std::string, std::string> headers;
    int status;
    std::string error;  // empty: quotes
  };
  const std::vector<Case> cases = {
      {kKey, "/api/v1/quotes?symbols=ABCD&apikey=k-demo-1", {}, 200, ""},
      {kKey, "/api/v1/quotes?symbols=ABCD", {{"x-api-key", kKey}}, 200, ""},
      {kKey, "/api/v1/quotes?symbols=ABCD&apikey=k-demo-1", {{"x-api-key", "wrong"}}, 200, ""},
      {kKey, "/api/v1/quotes?symbols=ABCD", {}, 200, "Missing API key."},
      {kKey, "/api/v1/quotes?symbols=ABCD&apikey=k-demo-2", {}, 200, "Invalid API key."},
      {kKey, "/api/v1/quote/ABCD", {{"x-api-key", "K-DEMO-1"}}, 200, "Invalid API key."},
      {"",
       "/api/v1/quotes?symbols=ABCD&apikey=k-demo-1",
       {},
       200,
       "This demo site was started without --api-key."},
      {kKey, "/api/v1/quotes.csv?symbols=ABCD", {}, 401, "Missing API key."},
      {kKey, "/api/v1/other?apikey=k-demo-1", {}, 404, "is not a page of this site"},
  };
  for (const Case& test : cases) {
    DemoSite site(Options(test.siteKey));
    const HttpResponse response = site.Handle(Get(test.path, test.headers));
    EXPECT_EQ(response.status, test.status) << test.path;
    if (test.error.empty()) {
      EXPECT_TRUE(response.body.starts_with("{\"data\":[{\"symbol\":\"ABCD\"")) << response.body;
    } else if (test.status == 200) {
      EXPECT_EQ(response.body,
                R"({"data":[],"error":{"code":401,"message":")" + test.error + "\"}}");
    } else {
      EXPECT_NE(response.body.find(test.error), std::string::npos) << response.body;
    }
  }
}

TEST(ApiServices, AskedFasterThanTheLimitTheyAnswer429WithRetryAfter) {
  double now = 100;
  DemoSite site(Options(kKey, {2, 1}, [&now] { return now; }));
  const auto status = [&]() {
    const HttpResponse response =
        site.Handle(Get("/api/v1/quotes.csv?symbols=ABCD&apikey=k-demo-1"));
    std::string retry;
    for (const auto& [name, value] : response.headers)
      if (name == "Retry-After") retry = value;
    return std::to_string(response.status) + (retry.empty() ? "" : " " + retry);
  };
  EXPECT_EQ(status(), "200");
  now = 100.4;
  EXPECT_EQ(status(), "200");
  EXPECT_EQ(status(), "429 1");
  now = 100.99;
  EXPECT_EQ(status(), "429 1");
  now = 101.0;
  EXPECT_EQ(status(), "200");
  // Refused requests are not counted, nor are requests with a wrong key.
  EXPECT_EQ(site.Handle(Get("/api/v1/quotes?symbols=ABCD&apikey=bad")).status, 200);
  now = 101.4;
  EXPECT_EQ(status(), "200");

  RateLimiter slow({1, 10}, [&now] { return now; });
  now = 0;
  EXPECT_EQ(slow.RetryAfter(), std::nullopt);
  now = 3;
  EXPECT_EQ(slow.RetryAfter(), 7);
  now = 9.5;
  EXPECT_EQ(slow.RetryAfter(), 1);
  now = 10;
  EXPECT_EQ(slow.RetryAfter(), std::nullopt);
}

TEST(ApiServices, RateLimitsReadAsRequestsPerSeconds) {
  const std::vector<std::pair<std::string, std::optional<std::pair<int, double>>>> cases = {
      {"5/1", std::pair(5, 1.0)}, {"1/2.5", std::pair(1, 2.5)}, {"0/1", std::nullopt},
      {"5", std::nullopt},        {"5/0", std::nullopt},        {"a/1", std::nullopt},
      {"5/1x", std::nullopt},     {"-1/1", std::nullopt},       {"1/7200", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    const auto limit = ParseRateLimit(text);
    ASSERT_EQ(limit.has_value(), expected.has_value()) << text;
    if (limit) {
      EXPECT_EQ(limit->requests, expected->first) << text;
      EXPECT_EQ(limit->seconds, expected->second) << text;
    }
  }
}

TEST(ApiServices, TheCsvServiceWritesAHeaderAndOneLinePerSymbol) {
  DemoSite site(Options());
  const HttpResponse response =
      site.Handle(Get("/api/v1/quotes.csv?symbols=ABC.TO,NOPE,ABCD&apikey=k-demo-1"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.contentType, "text/csv; charset=utf-8");
  EXPECT_TRUE(response.body.starts_with(
      "Symbol,Name,Last,Change,Change %,Bid,Ask,Open,High,Low,52 Week High,52 Week Low,Volume,"
      "Currency,Date,Time\r\n\"ABC.TO\",\"Amberly Bay Copper Corp.\","))
      << response.body;
  EXPECT_NE(response.body.find("\r\n\"NOPE\",\"Unknown symbol\",N/A,N/A,N/A,N/A,N/A,N/A,N/A,N/A,"
                               "N/A,N/A,N/A,N/A,N/A,N/A\r\n"),
            std::string::npos);

  SiteDescription site2;
  site2.name = "csvdemo";
  site2.format = ReplyFormat::kCsv;
  site2.symbol = ReplyPlace{"Symbol", 0};
  site2.timeFormat = TimeFormat::kPattern;
  site2.timePattern = "%m/%d/%Y %I:%M%p";
  const std::array<std::pair<DescribedColumn, const char*>, 5> places = {{
      {DescribedColumn::kLast, "last"},
      {DescribedColumn::kChangePercent, "Change %"},
      {DescribedColumn::kVolume, "Volume"},
      {DescribedColumn::kDate, "Date"},
      {DescribedColumn::kTime, "Time"},
  }};
  for (const auto& [column, name] : places)
    site2.columns[static_cast<std::size_t>(column)] = ReplyPlace{name, 0};
  std::vector<std::string> handed;
  DescribedReplyReader reader(site2, TimeText(handed));
  const DescribedReply reply = reader.Read(response.body, kAsked);
  ASSERT_EQ(reply.failure, "");
  ASSERT_EQ(reply.rows.size(), 3u);
  const Quote abc = Market("ABC.TO");
  EXPECT_EQ(reply.rows[0].quote.last, Cents(abc.last));
  EXPECT_NEAR(*reply.rows[0].quote.changePercent,
              (abc.last - abc.previousClose) / abc.previousClose * 100, 0.005);
  EXPECT_EQ(reply.rows[0].quote.volume, abc.volume);
  EXPECT_TRUE(reply.rows[0].quote.lastTraded);
  EXPECT_EQ(handed.at(0), "12/16/2026 4:05pm");
  EXPECT_EQ(reply.rows[1].symbol, "NOPE");
  EXPECT_EQ(reply.rows[1].quote.last, std::nullopt);
}

TEST(ApiServices, TheLogShowsEachRequestWithoutItsKey) {
  HttpRequest request = Get("/api/v1/quotes?symbols=A&apikey=k-demo-1&x=1");
  request.host = "127.0.0.1:8917";
  HttpResponse busy;
  busy.status = 429;
  busy.body = "{}";
  busy.headers = {{"Retry-After", "2"}};
  EXPECT_EQ(RequestLogLine(1797455100123, "https", request, busy),
            "2026-12-16 21:05:00.123 UTC https GET /api/v1/quotes?symbols=A&apikey=***&x=1 "
            "(Host: 127.0.0.1:8917) -> 429, 2 bytes, Retry-After: 2\n");
  EXPECT_EQ(RequestLogLine(1797455100000, "http", Get("/q?myapikey=v&apikey="), {}),
            "2026-12-16 21:05:00.000 UTC http GET /q?myapikey=v&apikey=*** -> 200, 0 bytes\n");
}

// A private authority and a certificate for 127.0.0.1 that it signed, made
// for the test with openssl.
struct Certificates {
  std::string authority, certificate, key;
};

Certificates MakeCertificates(const std::string& dir) {
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string script =
      "cd '" + dir + "' && openssl req -x509" + key +
      " -keyout ca.key -out ca.pem -days 2 -subj '/CN=Korvane test authority' && "
      "openssl req -x509" +
      key +
      " -keyout other.key -out other.pem -days 2 -subj '/CN=Another authority' && "
      "openssl req" +
      key +
      " -keyout server.key -out server.csr -subj '/CN=127.0.0.1' && "
      "printf 'subjectAltName=IP:127.0.0.1\\n' > san && "
      "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out "
      "server.pem -days 2 -extfile san";
  EXPECT_EQ(std::system(("(" + script + ") > '" + dir + "/openssl.log' 2>&1").c_str()), 0);
  return {dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
}

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

CURLcode Fetch(const std::string& url, const std::string& authority, std::string& body) {
  CURL* handle = curl_easy_init();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  if (!authority.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, authority.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode result = curl_easy_perform(handle);
  curl_easy_cleanup(handle);
  return result;
}

TEST(ApiServices, TheHttpsPortServesTheCertificateItIsGiven) {
  TempDir dir;
  const Certificates files = MakeCertificates(dir.Path());
  std::string error;
  auto streams = TlsStreams::FromFiles(files.certificate, files.key, error);
  ASSERT_NE(streams, nullptr) << error;
  DemoSite site(Options());
  HttpServer server([&site](const HttpRequest& request) { return site.Handle(request); }, 0,
                    TlsStreams::Factory(streams));
  const std::string base = "https://127.0.0.1:" + std::to_string(server.Port());

  std::string body;
  EXPECT_EQ(Fetch(base + "/api/v1/quote/ABCD?apikey=k-demo-1", files.authority, body), CURLE_OK);
  EXPECT_TRUE(body.starts_with("{\"symbol\":\"ABCD\",")) << body;
  // Every page of the site is there, on a kept-alive session too.
  body.clear();
  EXPECT_EQ(Fetch(base + "/d/quotes.cvs?s=ABC.TO", files.authority, body), CURLE_OK);
  EXPECT_TRUE(body.starts_with("\"ABC.TO\",\"TORONTO\",")) << body;

  // Checked as it must be: not without the authority, and not by another name.
  body.clear();
  EXPECT_EQ(Fetch(base + "/api/v1/quote/ABCD", "/dev/null", body), CURLE_SSL_CACERT_BADFILE);
  EXPECT_EQ(Fetch(base + "/api/v1/quote/ABCD", dir.Path() + "/other.pem", body),
            CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(Fetch("https://localhost:" + std::to_string(server.Port()) + "/api/v1/quote/ABCD",
                  files.authority, body),
            CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(body, "");
}

TEST(ApiServices, CertificateFilesThatDoNotLoadSayWhy) {
  TempDir dir;
  std::ofstream(dir.Path() + "/empty.pem") << "";
  std::string error;
  EXPECT_EQ(TlsStreams::FromFiles(dir.Path() + "/empty.pem", dir.Path() + "/empty.pem", error),
            nullptr);
  EXPECT_TRUE(error.starts_with("cannot load the certificate: ")) << error;
}

}  // namespace
}  // namespace korvane::demo
