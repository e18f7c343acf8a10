#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "server/processing.h"
#include "server/shared_state.h"
#include "sites/page_services.h"

namespace korvane {

// The quote sites a host can choose.
enum EnumWebSites : std::int32_t {
  vlStockwatch = 0,
  vlYahoo = 1,
  vlCanoe = 2,
};

// Everything the program knows about one quote site. Nothing outside this
// table and the site's processor file tells the sites apart. The fields
// with a default are what some sites lack; a row that leaves out any other
// field is warned about (-Wmissing-field-initializers), and CI's warnings
// are errors.
struct WebSite {
  std::int32_t number;           // the EnumWebSites value a host chooses it by
  std::string_view name;         // on the command line: "yahoo"
  std::string_view displayName;  // in messages to the user: "Yahoo"
  std::int32_t batchSize;        // symbols per request
  std::string_view quoteUrl;     // a request is this followed by the batch
  std::shared_ptr<IProcessing> (*createProcessor)(PageServices& pages);
  // The host's symbol as the site is asked for it; empty when the site
  // cannot take it.
  std::string (*toSiteSymbol)(std::string_view hostSymbol);
  // A symbol as the site's reply writes it, in the host's form.
  std::string (*toHostSymbol)(std::string_view replySymbol);
  // A site that first answers with a bare text while it prepares the page:
  // a reply is the page once it holds `pageMarker`, and the site is out of
  // service when it holds `unavailableMarker` instead. Empty for a site
  // whose every reply is final.
  std::string_view pageMarker = {};
  std::string_view unavailableMarker = {};
  // What encloses a symbol where the reply writes it: toHostSymbol takes
  // the symbol with it.
  std::string_view symbolQuote = {};
  // Shares per unit of the site's Volume column.
  double volumeUnit;
  // A site that answers for a symbol it has no quote for writes a message
  // in the row's `messageField`: `unknownSymbol` for a symbol it does not
  // know, or `changedSymbol` followed by the symbol it has become. Empty
  // for a site that leaves such symbols out.
  std::string_view messageField = {};
  std::string_view unknownSymbol = {};
  std::string_view changedSymbol = {};

  // Whether a cell's text is such a message of this site.
  bool IsSymbolMessage(std::string_view text) const {
    return (!unknownSymbol.empty() && text == unknownSymbol) ||
           (!changedSymbol.empty() && text.starts_with(changedSymbol));
  }
};

// Every site, in the order of their numbers.
std::span<const WebSite> WebSites();

// The site of a number or a command-line name, or none.
const WebSite* FindWebSite(std::int32_t number);
const WebSite* FindWebSite(std::string_view name);

// The site of a number; raises the invalid-argument error for any other.
const WebSite& WebSiteOf(std::int32_t number);

// Creates the processor of a site, which writes the site's profile into the
// shared state; returns none, and writes nothing, for any other value.
std::shared_ptr<IProcessing> CreateProcessor(std::int32_t webSite, PageServices& pages);

// Writes the profile of a site into the shared state: what a processor does
// first when it is created.
void WriteSiteProfile(std::int32_t number);

}  // namespace korvane
