// korvane-demo-site: a stand-in for the three quote sites on 127.0.0.1.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "demo/demo_site.h"
#include "demo/http_server.h"
#include "demo/market_clock.h"
#include "demo/rate_limit.h"
#include "demo/request_log.h"
#include "demo/site_symbols.h"
#include "demo/tls_streams.h"

namespace {

using namespace korvane;
using namespace korvane::demo;

constexpr std::uint16_t kDefaultPort = 8917;

struct Options {
  std::uint16_t port = kDefaultPort;
  bool printPort = false;
  bool help = false;
  LayoutChoice layout = LayoutChoice::kAlternate;
  std::optional<std::int64_t> clock;
  std::string apiKey;
  RateLimit rateLimit;
  std::optional<std::uint16_t> httpsPort;
  std::string certificate;
  std::string privateKey;
};

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded + " ";
}

void PrintHelp() {
  std::cout <<
      R"(Usage: korvane-demo-site [--port N] [--print-port] [--stockwatch-layout L] [--clock T]
                         [--api-key KEY] [--rate-limit N/S]
                         [--https-port N --certificate FILE --private-key FILE]

A local stand-in for the Canada-Stockwatch, Yahoo and Canoe quote sites, with
a made-up market of the securities listed below. It listens on 127.0.0.1 and
answers both plain requests and requests sent to it as an HTTP proxy, so a
quote client reaches it unchanged through http_proxy:

  korvane-demo-site --port 8917 &
  http_proxy=http://127.0.0.1:8917 korvane ...
  curl 'http://127.0.0.1:8917/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=ABC.TO+ABCD+^DJI'
  curl -x http://127.0.0.1:8917 'http://www.stockwatch.com/sw/quote.dbm?symbol=T:ABC'

Pages (routed by path, whatever the host):
  /d/quotes.cvs?f=...&s=SYM+SYM              Yahoo CSV, one line per symbol
  /fq/canoe/quote?key=&mode=Quote&symbols=SYM Canoe page for one symbol
  /sw/quote.dbm?symbol=T:ABC+Q:ABCD          Stockwatch page, up to 10 symbols;
                                             add &layout=basic or &layout=trade
  /sw/qqidx.dbm?                             Stockwatch index chart page
  /api/v1/quotes?symbols=ABC.TO,ABCD         JSON quotes: {"data":[...],"error":null}
  /api/v1/quote/ABC.TO                       JSON quote of one symbol (an object)
  /api/v1/quotes.csv?symbols=ABC.TO,ABCD     CSV quotes with a header line
Any other path gives 404.

The /api/v1/ services take Yahoo's symbols and want the key of --api-key,
in the query (&apikey=KEY) or in a header (X-Api-Key: KEY). A missing or
wrong key gets {"data":[],"error":{"code":401,"message":"Invalid API key."}}
with status 200 from the JSON services, and 401 from the CSV service. Asked
more often than --rate-limit allows, they answer 429 with Retry-After.
The CSV columns: Symbol, Name, Last, Change, Change %, Bid, Ask, Open, High,
Low, 52 Week High, 52 Week Low, Volume, Currency, Date (m/d/yyyy), Time
(h:mmam); the JSON members: symbol, name, price, change, changePercent, bid,
ask, open, dayHigh, dayLow, yearHigh, yearLow, volume, currency, time (Unix
seconds). A figure the market does not have is null in JSON, N/A in CSV.

Options:
  --port N                listen on port N (default 8917; 0 picks a free port)
  --print-port            print the port on stdout as the first line
  --stockwatch-layout L   basic, trade or alternate (default: alternate, which
                          serves the basic layout in even minutes and the
                          trade-time layout in odd minutes)
  --clock T               freeze the market clock at Unix time T (seconds)
  --api-key KEY           the key the /api/v1/ services want (without it they
                          refuse every request)
  --rate-limit N/S        at most N requests to the /api/v1/ services in any
                          S seconds (5/1: five a second); none by default
  --https-port N          also serve every page over HTTPS on port N (0 picks
                          a free port), with the certificate and key below
  --certificate FILE      PEM file of the HTTPS port's certificate (and any
                          intermediate certificates after it)
  --private-key FILE      PEM file of that certificate's private key
  --help                  show this text

Prices follow a seeded random walk: every request in the same minute sees the
same quote, the next minute moves on. The market clock is Eastern Standard
Time (UTC-5) all year, and the market trades around the clock.
One line per request is logged on stderr, with the time to the millisecond,
the port's scheme, the status, and Retry-After when there is one; an apikey
in the query is logged as ***. SIGINT or SIGTERM stops the site.
With --print-port, the HTTPS port follows the HTTP port on a second line.

Securities (host symbol, Yahoo symbol, Canoe symbol, name):
)";
  for (const Security& security : Universe()) {
    const std::string canoe = CanoeSymbol(security.hostSymbol);
    const std::string yahoo = CarriersOf(security).yahoo ? YahooSymbol(security) : "-";
    std::cout << "  " << Padded(security.hostSymbol, 11) << Padded(yahoo, 11)
              << Padded(canoe.empty() ? "-" : canoe, 12) << security.name << "\n";
  }
  std::cout << R"(
Special symbols (a batch holding one of the page-level ones gets that page;
in each site's own form: T:SLOW is SLOW.TO on Yahoo and SLOW-T on Canoe):
)";
  for (const SpecialSymbol& special : SpecialSymbols())
    std::cout << "  " << Padded(special.hostSymbol, 9) << special.description << "\n";
  std::cout << R"(When a batch holds several of them, the first that applies of HANGUP, EMPTY,
PROXY, DOWN, STUCK, SLOW decides. SLOW counts requests per batch text and
starts over after the page was served.
)";
}

std::optional<std::int64_t> ParseNumber(std::string_view text, std::int64_t low,
                                        std::int64_t high) {
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > high) return std::nullopt;
  }
  if (value < low) return std::nullopt;
  return value;
}

std::optional<LayoutChoice> ParseLayout(std::string_view text) {
  if (text == "basic") return LayoutChoice::kBasic;
  if (text == "trade") return LayoutChoice::kTradeTime;
  if (text == "alternate") return LayoutChoice::kAlternate;
  return std::nullopt;
}

std::optional<Options> ParseArguments(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&]() -> std::optional<std::string_view> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string_view(argv[++i]);
    };
    if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--print-port") {
      options.printPort = true;
    } else if (argument == "--port") {
      const auto text = value();
      const auto port = text ? ParseNumber(*text, 0, 65535) : std::nullopt;
      if (!port) return std::nullopt;
      options.port = static_cast<std::uint16_t>(*port);
    } else if (argument == "--stockwatch-layout") {
      const auto text = value();
      const auto layout = text ? ParseLayout(*text) : std::nullopt;
      if (!layout) return std::nullopt;
      options.layout = *layout;
    } else if (argument == "--api-key") {
      const auto text = value();
      if (!text || text->empty()) return std::nullopt;
      options.apiKey = std::string(*text);
    } else if (argument == "--rate-limit") {
      const auto text = value();
      const auto limit = text ? ParseRateLimit(*text) : std::nullopt;
      if (!limit) return std::nullopt;
      options.rateLimit = *limit;
    } else if (argument == "--https-port") {
      const auto text = value();
      const auto port = text ? ParseNumber(*text, 0, 65535) : std::nullopt;
      if (!port) return std::nullopt;
      options.httpsPort = static_cast<std::uint16_t>(*port);
    } else if (argument == "--certificate" || argument == "--private-key") {
      const auto text = value();
      if (!text || text->empty()) return std::nullopt;
      (argument == "--certificate" ? options.certificate : options.privateKey) = std::string(*text);
    } else if (argument == "--clock") {
      const auto text = value();
      const auto clock = text ? ParseNumber(*text, 0, std::int64_t{1} << 40) : std::nullopt;
      if (!clock) return std::nullopt;
      options.clock = *clock;
    } else {
      return std::nullopt;
    }
  }
  // A certificate without its port, or a port without both files, is a
  // mistake worth stopping for.
  if (options.httpsPort.has_value() != !options.certificate.empty() ||
      options.certificate.empty() != options.privateKey.empty())
    return std::nullopt;
  return options;
}

// Lines from several connection threads must not mix.
void Log(std::string_view scheme, const HttpRequest& request, const HttpResponse& response) {
  static std::mutex mutex;
  const std::string line = RequestLogLine(WallClockMilliseconds(), scheme, request, response);
  std::lock_guard lock(mutex);
  std::fputs(line.c_str(), stderr);
}

int Serve(const Options& options) {
  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only sigwait below ever sees them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  DemoSiteOptions siteOptions;
  siteOptions.layout = options.layout;
  siteOptions.apiKey = options.apiKey;
  siteOptions.rateLimit = options.rateLimit;
  if (options.clock) siteOptions.clock = [at = *options.clock] { return at; };
  DemoSite site(siteOptions);
  std::optional<HttpServer> server;
  std::optional<HttpServer> secureServer;
  const auto handler = [&site](std::string_view scheme) {
    return [&site, scheme](const HttpRequest& request) {
      HttpResponse response = site.Handle(request);
      Log(scheme, request, response);
      return response;
    };
  };
  try {
    server.emplace(handler("http"), options.port);
    if (options.httpsPort) {
      std::string error;
      auto streams = TlsStreams::FromFiles(options.certificate, options.privateKey, error);
      if (!streams) throw std::runtime_error(error);
      secureServer.emplace(handler("https"), *options.httpsPort, TlsStreams::Factory(streams));
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "korvane-demo-site: %s\n", error.what());
    return 1;
  }
  if (options.printPort) {
    std::printf("%u\n", static_cast<unsigned>(server->Port()));
    if (secureServer) std::printf("%u\n", static_cast<unsigned>(secureServer->Port()));
    std::fflush(stdout);
  }
  std::fprintf(stderr, "korvane-demo-site: listening on %s\n", server->BaseUrl().c_str());
  if (secureServer) {
    std::fprintf(stderr, "korvane-demo-site: listening on https://127.0.0.1:%u\n",
                 static_cast<unsigned>(secureServer->Port()));
  }
  int signal = 0;
  sigwait(&stopSignals, &signal);
  std::fprintf(stderr, "korvane-demo-site: stopping (signal %d)\n", signal);
  secureServer.reset();
  server.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = ParseArguments(argc, argv);
  if (!options) {
    std::fprintf(stderr, "korvane-demo-site: bad arguments; see korvane-demo-site --help\n");
    return 2;
  }
  if (options->help) {
    PrintHelp();
    return 0;
  }
  return Serve(*options);
}
