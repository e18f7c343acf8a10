#include "bus/quote_fetch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "bus/variant_codec.h"
#include "platform/file_descriptor.h"
#include "platform/glib_time_zone.h"
#include "quotes/server_downloads.h"
#include "quotes/site_names.h"
#include "util/error.h"

namespace korvane {
namespace {

// The arguments of a Fetch are short texts; anything bigger is not ours.
constexpr std::size_t kRequestBytesLimit = 16 * 1024 * 1024;

void AddNumber(GVariantBuilder& row, const char* key, const std::optional<double>& value) {
  if (value) g_variant_builder_add(&row, "{sv}", key, g_variant_new_double(*value));
}

void AddText(GVariantBuilder& row, const char* key, const std::optional<std::string>& value) {
  if (value) g_variant_builder_add(&row, "{sv}", key, g_variant_new_string(value->c_str()));
}

std::string ReadAll(int fd, bool& tooBig) {
  std::string data;
  char buffer[65536];
  tooBig = false;
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    data.append(buffer, static_cast<std::size_t>(count));
    if (data.size() > kRequestBytesLimit) {
      tooBig = true;
      break;
    }
  }
  return data;
}

}  // namespace

bool ReadFetchRequest(GVariant* parameters, FetchRequest& request, std::string& error) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(asas)"))) {
    error = "Fetch takes (as sites, as symbols)";
    return false;
  }
  GVariantPtr sites = TakeVariant(g_variant_get_child_value(parameters, 0));
  GVariantPtr symbols = TakeVariant(g_variant_get_child_value(parameters, 1));
  request = {};
  const gsize siteCount = g_variant_n_children(sites.get());
  if (siteCount == 0) {
    error = "Fetch needs at least one site (" + SiteNameList(" or ") + ")";
    return false;
  }
  for (gsize i = 0; i < siteCount; ++i) {
    const gchar* name = nullptr;
    g_variant_get_child(sites.get(), i, "&s", &name);
    const std::optional<std::int32_t> site = SiteFromName(name);
    if (!site) {
      error =
          MakeValidUtf8(std::string("unknown site: ") + name + " (" + SiteNameList(" or ") + ")");
      return false;
    }
    if (std::ranges::find(request.sites, *site) != request.sites.end()) {
      error = MakeValidUtf8(std::string("site named twice: ") + name);
      return false;
    }
    request.sites.push_back(*site);
  }
  const gsize symbolCount = g_variant_n_children(symbols.get());
  if (symbolCount > kFetchSymbolLimit) {
    error = "Fetch takes at most " + std::to_string(kFetchSymbolLimit) + " symbols";
    return false;
  }
  for (gsize i = 0; i < symbolCount; ++i) {
    const gchar* symbol = nullptr;
    g_variant_get_child(symbols.get(), i, "&s", &symbol);
    request.symbols.emplace_back(symbol);
  }
  return true;
}

GVariantPtr FetchReply(const FetchResult& result) {
  GVariantBuilder quotes;
  g_variant_builder_init(&quotes, G_VARIANT_TYPE("aa{sv}"));
  for (const Quote& quote : result.quotes) {
    GVariantBuilder row;
    g_variant_builder_init(&row, G_VARIANT_TYPE("a{sv}"));
    AddText(row, "Symbol", MakeValidUtf8(quote.symbol));
    AddText(row, "Site", quote.site);
    for (const PriceField& price : kPriceFields)
      AddNumber(row, std::string(price.name).c_str(), quote.*price.member);
    if (quote.volume) {
      g_variant_builder_add(&row, "{sv}", "Volume",
                            g_variant_new_int64(static_cast<gint64>(*quote.volume)));
    }
    if (quote.lastTraded) AddText(row, "LastTraded", IsoText(*quote.lastTraded));
    AddText(row, "Currency", quote.currency);
    g_variant_builder_add_value(&quotes, g_variant_builder_end(&row));
  }
  GVariantBuilder problems;
  g_variant_builder_init(&problems, G_VARIANT_TYPE("a(ss)"));
  for (const SymbolProblem& problem : result.problems) {
    g_variant_builder_add(&problems, "(ss)", MakeValidUtf8(problem.symbol).c_str(),
                          MakeValidUtf8(problem.reason).c_str());
  }
  return TakeVariant(g_variant_new("(aa{sv}a(ss))", &quotes, &problems));
}

bool ReadFetchInput(std::string& input) {
  bool tooBig = false;
  input = ReadAll(STDIN_FILENO, tooBig);
  return !tooBig;
}

int RunFetchWorker(const QuoteServerFactory& createServer, int timeoutSeconds) {
  std::string input;
  if (!ReadFetchInput(input)) {
    std::fprintf(stderr, "korvane-server: fetch worker: arguments too long\n");
    return 2;
  }
  return RunFetch(input, createServer, timeoutSeconds);
}

int RunFetch(const std::string& input, const QuoteServerFactory& createServer, int timeoutSeconds) {
  GVariantPtr parameters = TakeVariant(g_variant_new_from_data(
      G_VARIANT_TYPE("(asas)"), input.data(), input.size(), FALSE, nullptr, nullptr));
  FetchRequest request;
  std::string error;
  // Serialized data from outside is only trusted in normal form.
  if (!g_variant_is_normal_form(parameters.get()) ||
      !ReadFetchRequest(parameters.get(), request, error)) {
    std::fprintf(stderr, "korvane-server: fetch worker: %s\n",
                 error.empty() ? "unreadable arguments" : error.c_str());
    return 2;
  }
  ServerDownloads downloads(
      [&](std::int32_t site, const std::vector<std::string>& symbols, RecordingHost& host) {
        QuoteServer* running = nullptr;
        // A site found dead is asked no more in this call; what it has
        // not answered goes to the next site.
        host.OnSiteDead([&running] {
          if (running) running->CancelDownload();
        });
        try {
          const std::unique_ptr<QuoteServer> server = createServer(host);
          running = server.get();
          server->SetWebSite(site);
          server->StartDownload(SymbolArray(symbols));
          while (!host.Done())
            g_main_context_iteration(nullptr, TRUE);
        } catch (const Error& failure) {
          // As at the terminal: one site failing leaves its symbols to the
          // next, and the call still answers.
          g_warning("Fetch: %s: %s", std::string(SiteName(site)).c_str(), failure.what());
        }
        host.OnSiteDead(nullptr);
      },
      timeoutSeconds);
  const MarketClock clock(LoadTimeZone, CurrentTime());
  const FetchResult result = FetchWithFailover(request.sites, request.symbols, downloads, clock);
  GVariantPtr reply = FetchReply(result);
  const std::string_view serialized(static_cast<const char*>(g_variant_get_data(reply.get())),
                                    g_variant_get_size(reply.get()));
  if (!WriteAll(STDOUT_FILENO, serialized)) return 1;
  return 0;
}

}  // namespace korvane
