// The reader of [site NAME] groups, given a whole korvane.conf: only the
// program's own results come out. Every group gives a description or an
// error that names the file and the group, in valid UTF-8; a description
// builds its requests, and the request as shown never holds the key.

#include <glib.h>

#include <string>

#include "fuzz_check.h"
#include "platform/site_descriptions.h"
#include "quotes/described_request.h"

namespace {

using namespace korvane;

constexpr char kPath[] = "/home/u/.config/korvane/korvane.conf";

// A world without I/O: one variable, one key file, a few zones.
DescriptionContext FuzzContext(bool readableByOthers) {
  DescriptionContext context;
  context.environment = [](const std::string& name) -> std::optional<std::string> {
    if (name == "QUOTE_KEY") return "k-env-0123";
    return std::nullopt;
  };
  context.readKeyFile = [](const std::string& path) -> KeyFileReading {
    if (path == "key.txt") return {"  k-file-4567  ", {}};
    return {std::nullopt, "is not a regular file"};
  };
  context.knownZone = [](const std::string& zone) {
    return zone == "America/Toronto" || zone == "UTC" || zone == "Europe/London";
  };
  context.descriptionsReadableByOthers = readableByOthers;
  return context;
}

bool Utf8(const std::string& text) {
  return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

void CheckRequests(const SiteDescription& site) {
  const std::vector<std::string> symbols = {"ABC.TO", "^DJI", "A B"};
  const std::span<const std::string> batch(symbols.data(),
                                           site.oneSymbolPerRequest ? 1 : symbols.size());
  const DescribedRequest request = BuildRequest(site, batch);
  const DescribedRequest shown = ShownRequest(site, batch);
  FUZZ_CHECK(request.headers.size() == site.headers.size());
  FUZZ_CHECK(shown.headers.size() == site.headers.size());
  // Where the template itself does not happen to spell the key, the shown
  // request must not either.
  SiteDescription keyless = site;
  keyless.key.clear();
  const DescribedRequest bare = BuildRequest(keyless, batch);
  FUZZ_CHECK(site.key.size() >= 1);
  if (bare.url.find(site.key) == std::string::npos)
    FUZZ_CHECK(shown.url.find(site.key) == std::string::npos);
  for (std::size_t i = 0; i < site.headers.size(); ++i) {
    if (bare.headers[i].find(site.key) == std::string::npos)
      FUZZ_CHECK(shown.headers[i].find(site.key) == std::string::npos);
    FUZZ_CHECK(request.headers[i].find_first_of("\r\n") == std::string::npos);
  }
  FUZZ_CHECK(request.url.find_first_of(" \r\n") == std::string::npos);
  for (const std::string& host : {"T:ABC", "I:$INDU", "Q:ABCD", "X"}) {
    const auto siteSymbol = DescribedSiteSymbol(site, host);
    FUZZ_CHECK(!siteSymbol || !siteSymbol->empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = korvane::fuzz::AsText(data, size);
  for (const bool readableByOthers : {false, true}) {
    std::string error;
    const auto sites = ParseSiteDescriptions(text, kPath, FuzzContext(readableByOthers), error);
    if (!sites) {
      FUZZ_CHECK(error.starts_with(std::string(kPath) + ": "));
      continue;
    }
    for (const DescribedSiteEntry& entry : sites->entries) {
      FUZZ_CHECK(entry.site.has_value() == entry.error.empty());
      if (!entry.site) {
        FUZZ_CHECK(entry.error.starts_with(std::string(kPath) + ": [site "));
        FUZZ_CHECK(Utf8(entry.error));
        FUZZ_CHECK(entry.error.find('\n') == std::string::npos);
        continue;
      }
      const SiteDescription& site = *entry.site;
      FUZZ_CHECK(!SiteNameFault(site.name));
      FUZZ_CHECK(site.batch >= 1 && site.batch <= 1000);
      FUZZ_CHECK(!site.oneSymbolPerRequest || site.batch == 1);
      FUZZ_CHECK(!site.symbolRules.empty());
      if (readableByOthers) FUZZ_CHECK(site.key != "k-literal");
      if (!site.key.empty()) CheckRequests(site);
    }
  }
  return 0;
}
