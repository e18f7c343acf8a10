#include "sites/site_table.h"

#include <array>

#include "server/shared_state.h"
#include "sites/canoe.h"
#include "sites/stockwatch.h"
#include "sites/symbols.h"
#include "sites/yahoo.h"
#include "util/error.h"

namespace korvane {
namespace {

template <typename Processor>
std::shared_ptr<IProcessing> Create(PageServices&) {
  return std::make_shared<Processor>();
}

std::shared_ptr<IProcessing> CreateStockwatch(PageServices& pages) {
  return std::make_shared<QStockwatch>(pages);
}

// Canoe writes the symbols back as it was asked for them.
std::string SameSymbol(std::string_view symbol) {
  return std::string(symbol);
}

// A field left out of a row is empty: the site has no such thing.
constexpr std::array<WebSite, 3> kWebSites{{
    {
        .number = vlStockwatch,
        .name = "stockwatch",
        .displayName = "Canada-Stockwatch",
        .batchSize = 10,
        .quoteUrl = "http://www.stockwatch.com/sw/quote.dbm?symbol=",
        .createProcessor = CreateStockwatch,
        .toSiteSymbol = ToStockwatchSymbol,
        .toHostSymbol = FromStockwatchSymbol,
        .pageMarker = "<head>",
        .unavailableMarker = "Service Temporarily Unavailable",
        .volumeUnit = 1,
    },
    {
        .number = vlYahoo,
        .name = "yahoo",
        .displayName = "Yahoo",
        .batchSize = 200,
        .quoteUrl =
            "http://download.finance.yahoo.com/d/quotes.cvs?f=sxe1l1bac1p2vd1t1ohgkjdery&s=",
        .createProcessor = Create<QYahoo>,
        .toSiteSymbol = ToYahooSymbol,
        .toHostSymbol = FromYahooSymbol,
        .symbolQuote = "\"",
        .volumeUnit = 1000,
        .messageField = kYahooMessageField,
        .unknownSymbol = kYahooUnknownSymbol,
        .changedSymbol = kYahooNewSymbol,
    },
    {
        .number = vlCanoe,
        .name = "canoe",
        .displayName = "Canoe",
        .batchSize = 1,
        .quoteUrl = "http://www.canoe.com/fq/canoe/quote?key=&mode=Quote&symbols=",
        .createProcessor = Create<QCanoe>,
        .toSiteSymbol = ToCanoeSymbol,
        .toHostSymbol = SameSymbol,
        .volumeUnit = 1000,
    },
}};

// The numbers index the table.
constexpr bool NumbersAreIndices() {
  for (std::size_t i = 0; i < kWebSites.size(); ++i) {
    if (kWebSites[i].number != static_cast<std::int32_t>(i)) return false;
  }
  return true;
}
static_assert(NumbersAreIndices(), "a site's number is its place in the table");

}  // namespace

std::span<const WebSite> WebSites() {
  return kWebSites;
}

const WebSite* FindWebSite(std::int32_t number) {
  if (number < 0 || number >= static_cast<std::int32_t>(kWebSites.size())) return nullptr;
  return &kWebSites[static_cast<std::size_t>(number)];
}

const WebSite* FindWebSite(std::string_view name) {
  for (const WebSite& site : kWebSites) {
    if (site.name == name) return &site;
  }
  return nullptr;
}

const WebSite& WebSiteOf(std::int32_t number) {
  const WebSite* site = FindWebSite(number);
  if (site == nullptr) Raise(ErrorKind::kInvalidArgument, "no site " + std::to_string(number));
  return *site;
}

void WriteSiteProfile(std::int32_t number) {
  const WebSite& site = WebSiteOf(number);
  WriteSiteProfile(site.number, site.batchSize, std::string(site.quoteUrl));
}

std::shared_ptr<IProcessing> CreateProcessor(std::int32_t webSite, PageServices& pages) {
  const WebSite* site = FindWebSite(webSite);
  return site ? site->createProcessor(pages) : nullptr;
}

std::string ToSiteSymbol(std::string_view symbol, std::int32_t site) {
  const WebSite* entry = FindWebSite(site);
  return entry ? entry->toSiteSymbol(symbol) : std::string();
}

std::string ToHostSymbol(std::string_view symbol, std::int32_t site) {
  const WebSite* entry = FindWebSite(site);
  return entry ? entry->toHostSymbol(symbol) : std::string(symbol);
}

}  // namespace korvane
