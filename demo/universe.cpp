#include "demo/universe.h"

#include <array>

namespace korvane::demo {
namespace {

constexpr Security Stock(std::string_view symbol, std::string_view name, Exchange exchange,
                         double price, double volatility, std::int64_t volume, double earnings,
                         double dividend = 0, int exDividendDay = 0,
                         PriceStyle style = PriceStyle::kCents) {
  return {symbol, name,     exchange, SecurityKind::kStock, style, price, volatility,
          volume, earnings, dividend, exDividendDay,        {}};
}

constexpr Security PennyStock(std::string_view symbol, std::string_view name, Exchange exchange,
                              double price, double volatility, std::int64_t volume,
                              double earnings) {
  return Stock(symbol, name, exchange, price, volatility, volume, earnings, 0, 0,
               PriceStyle::kHalfCents);
}

constexpr Security Index(std::string_view symbol, std::string_view yahooName, std::string_view name,
                         Exchange exchange, double level, double volatility) {
  return {symbol, name, exchange, SecurityKind::kIndex, PriceStyle::kCents, level, volatility, 0, 0,
          0,      0,    yahooName};
}

constexpr Security Fund(std::string_view symbol, std::string_view name, double price,
                        double volatility) {
  return {symbol,
          name,
          Exchange::kNasdaq,
          SecurityKind::kFund,
          PriceStyle::kCents,
          price,
          volatility,
          0,
          0,
          0,
          0,
          {}};
}

constexpr Security Dormant(std::string_view symbol, std::string_view name, Exchange exchange,
                           double price, double earnings) {
  return {
      symbol, name, exchange, SecurityKind::kDormant, PriceStyle::kHalfCents, price, 0, 0, earnings,
      0,      0,    {}};
}

// Dividends, earnings and prices are made up; so are the names and codes.
constexpr std::array kUniverse = {
    // Toronto, with a preferred share, a trust unit, a class B share and
    // instalment receipts.
    Stock("T:ABC", "Amberly Bay Copper Corp.", Exchange::kToronto, 12.40, 0.022, 850000, 0.94, 0.32,
          12),
    Stock("T:ABC.PR.A", "Amberly Bay Copper Pref. Series A", Exchange::kToronto, 24.80, 0.006,
          42000, 0, 1.25, 12),
    Stock("T:XYZ.UN", "Xavier Yorke Property Trust", Exchange::kToronto, 18.75, 0.012, 310000, 1.05,
          1.44, 28),
    Stock("T:KTL.B", "Kestrel Telecom Inc. Class B", Exchange::kToronto, 45.10, 0.015, 1200000,
          2.85, 1.60, 9),
    Stock("T:NBK", "Northbrook Bank of Commerce", Exchange::kToronto, 58.30, 0.013, 2100000, 5.12,
          2.20, 21),
    Stock("T:CRW", "Caribou Ridge Gold Mines Ltd.", Exchange::kToronto, 3.45, 0.035, 1500000,
          -0.12),
    Stock("T:PRX", "Prairie Crest Energy Ltd.", Exchange::kToronto, 22.90, 0.024, 980000, 1.76,
          0.40, 15),
    Stock("T:HVS", "Harbourview Stores Ltd.", Exchange::kToronto, 15.60, 0.016, 420000, 1.10, 0.24,
          3),
    Stock("T:TMB", "Tamarack Lumber Co.", Exchange::kToronto, 9.85, 0.021, 260000, 0.62, 0.20, 17),
    Stock("T:NWC", "Northwind Capital Corp.", Exchange::kToronto, 7.25, 0.019, 540000, 0.48),
    Stock("T:BRL", "Birchleaf Rail Corp.", Exchange::kToronto, 27.35, 0.014, 760000, 2.05, 0.80, 6),
    Stock("T:PNR.IR", "Pinegrove Power Instalment Receipts", Exchange::kToronto, 11.20, 0.017,
          150000, 0),
    // NASDAQ.
    Stock("Q:ABCD", "Abcode Systems Inc.", Exchange::kNasdaq, 48.20, 0.028, 3400000, 1.32),
    Stock("Q:QFNT", "Quillfeather Networks Inc.", Exchange::kNasdaq, 23.75, 0.032, 1800000, 0.41),
    Stock("Q:BRGT", "Brightgate Semiconductor Corp.", Exchange::kNasdaq, 61.10, 0.030, 5200000,
          2.44, 0.16, 14),
    Stock("Q:HLXR", "Helixor Biotherapeutics Inc.", Exchange::kNasdaq, 4.35, 0.045, 900000, -0.87),
    Stock("Q:CDRW", "Cedarwick Online Inc.", Exchange::kNasdaq, 12.05, 0.034, 1300000, 0.15),
    Stock("Q:PXLS", "Pixelsmith Graphics Corp.", Exchange::kNasdaq, 8.90, 0.029, 640000, 0.22),
    Stock("Q:NVDC", "Novalon Data Corp.", Exchange::kNasdaq, 33.40, 0.025, 2600000, 1.58, 0.28, 24),
    // A mutual fund: the host writes it without prefix, and only Yahoo has it.
    Fund("MPCGX", "Maplecrest Growth Fund", 18.42, 0.008),
    // New York and American exchanges; two of them still quoted in sixteenths.
    Stock("Z:AB", "Atlas Bridgeworks Co.", Exchange::kNyse, 54.25, 0.016, 1700000, 3.40, 1.12, 8,
          PriceStyle::kSixteenths),
    Stock("Z:GRN", "Greenhollow Foods Inc.", Exchange::kNyse, 37.50, 0.012, 900000, 2.10, 0.88, 19,
          PriceStyle::kSixteenths),
    Stock("Z:KVR", "Kingsvale Railroad Co.", Exchange::kNyse, 72.10, 0.014, 1100000, 4.95, 1.40,
          11),
    Stock("Z:MRW", "Marrowfield Chemical Corp.", Exchange::kNyse, 19.35, 0.018, 750000, 1.22, 0.36,
          25),
    Stock("Z:BFN", "Bluefin Shipping Ltd.", Exchange::kNyse, 14.70, 0.022, 480000, 0.95, 0.20, 2),
    Stock("Z:PKE", "Parkeast Energy Inc.", Exchange::kAmex, 6.80, 0.027, 330000, 0.31),
    Stock("Z:HWX", "Harwix Mining Corp.", Exchange::kAmex, 2.45, 0.038, 610000, -0.05),
    // Alberta, Montreal and Vancouver juniors.
    PennyStock("A:CRB", "Cardston Ranchlands Ltd.", Exchange::kAlberta, 0.85, 0.030, 120000, 0.04),
    Stock("A:FTH", "Foothill Drilling Corp.", Exchange::kAlberta, 1.42, 0.028, 210000, 0.11),
    Stock("M:LVQ", "Les Textiles Laval-Qu\u00e9bec Inc.", Exchange::kMontreal, 5.60, 0.018, 95000,
          0.38, 0.12, 16),
    Stock("M:SLR", "St-Laurent Ressources Inc.", Exchange::kMontreal, 2.15, 0.026, 180000, -0.03),
    PennyStock("V:CDM", "Coast Mountain Minerals Ltd.", Exchange::kVancouver, 0.48, 0.040, 700000,
               -0.02),
    Stock("V:SNW", "Snowcap Silver Corp.", Exchange::kVancouver, 1.06, 0.036, 450000, 0.02),
    PennyStock("V:PCF", "Pacific Fern Technologies Inc.", Exchange::kVancouver, 0.32, 0.045, 260000,
               -0.04),
    Dormant("V:GRZ", "Grizzly Creek Exploration Ltd.", Exchange::kVancouver, 0.125, -0.01),
    // Listed last week: Stockwatch and Canoe have it, Yahoo not yet.
    Stock("V:LNX", "Lynxwood Minerals Ltd.", Exchange::kVancouver, 2.35, 0.033, 380000, 0.05),
    // Market indices.
    Index("T:TI0000", "^TSE", "Toronto Composite Index", Exchange::kToronto, 7412.50, 0.009),
    Index("V:VI0000", "^VSE1", "Vancouver Venture Index", Exchange::kVancouver, 412.30, 0.011),
    Index("Q:$@CCO", "^IXIC", "Nasdaq Composite Index", Exchange::kNasdaq, 2104.75, 0.014),
    Index("Q:$NDX", "^NDX", "Nasdaq 100 Index", Exchange::kNasdaq, 1630.20, 0.015),
    Index("I:$INDU", "^DJI", "Industrial Average", Exchange::kIndexGroup, 10512.30, 0.010),
    Index("I:$SPX", "^SPC", "500 Stock Index", Exchange::kIndexGroup, 1152.60, 0.010),
};

struct PartialListing {
  std::string_view hostSymbol;
  Carriers carriers;
};
constexpr std::array kPartialListings = {
    PartialListing{"V:LNX", {.stockwatch = true, .yahoo = false, .canoe = true}},
};

constexpr std::array kSpecialSymbols = {
    SpecialSymbol{"T:BADSYM",
                  Misbehaviour::kUnknownSymbol,
                  {},
                  "no such symbol (like every symbol not listed here)"},
    SpecialSymbol{"T:OLDCO", Misbehaviour::kChangedSymbol, "NWC.TO",
                  "Yahoo: the symbol has changed to NWC.TO; elsewhere unknown"},
    SpecialSymbol{"T:SLOW",
                  Misbehaviour::kNotReady,
                  {},
                  "the batch gets \"Please wait...\" three times, then the page"},
    SpecialSymbol{
        "T:STUCK", Misbehaviour::kNeverReady, {}, "the batch gets \"Please wait...\" every time"},
    SpecialSymbol{
        "T:DOWN", Misbehaviour::kUnavailable, {}, "the \"Service Temporarily Unavailable\" notice"},
    SpecialSymbol{"T:EMPTY", Misbehaviour::kEmptyReply, {}, "HTTP 200 with an empty body"},
    SpecialSymbol{"T:PROXY",
                  Misbehaviour::kProxyError,
                  {},
                  "a proxy error page (\"Proxy Client Configuration\")"},
    SpecialSymbol{
        "T:HANGUP", Misbehaviour::kHangUp, {}, "the connection is closed without a reply"},
};

}  // namespace

double TickSize(PriceStyle style) {
  switch (style) {
    case PriceStyle::kHalfCents:
      return 0.005;
    case PriceStyle::kSixteenths:
      return 1.0 / 16;
    case PriceStyle::kCents:
      break;
  }
  return 0.01;
}

Carriers CarriersOf(const Security& security) {
  for (const PartialListing& listing : kPartialListings) {
    if (listing.hostSymbol == security.hostSymbol) return listing.carriers;
  }
  return {};
}

std::span<const Security> Universe() {
  return kUniverse;
}

std::span<const SpecialSymbol> SpecialSymbols() {
  return kSpecialSymbols;
}

std::string_view HostPrefix(std::string_view hostSymbol) {
  const auto colon = hostSymbol.find(':');
  return colon == std::string_view::npos ? std::string_view{} : hostSymbol.substr(0, colon);
}

std::string_view HostCode(std::string_view hostSymbol) {
  const auto colon = hostSymbol.find(':');
  return colon == std::string_view::npos ? hostSymbol : hostSymbol.substr(colon + 1);
}

}  // namespace korvane::demo
