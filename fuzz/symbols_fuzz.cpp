// The symbol translators of every site, both ways: only the program's own
// error may leave them.

#include "fuzz_check.h"
#include "sites/site_table.h"
#include "sites/symbols.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = korvane::fuzz::AsText(data, size);
  for (const korvane::WebSite& entry : korvane::WebSites()) {
    const std::int32_t site = entry.number;
    try {
      const std::string asked = korvane::ToSiteSymbol(text, site);
      FUZZ_CHECK(asked.size() <= 4 * text.size() + 64);
    } catch (const korvane::Error&) {
    }
    try {
      const std::string back = korvane::ToHostSymbol(text, site);
      FUZZ_CHECK(back.size() <= 4 * text.size() + 64);
    } catch (const korvane::Error&) {
    }
  }
  return 0;
}
