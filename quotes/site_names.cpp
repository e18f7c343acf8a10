#include "quotes/site_names.h"

#include <array>

#include "util/web_sites.h"

namespace korvane {
namespace {

struct NamedSite {
  std::string_view name;
  std::int32_t site;
};
constexpr std::array<NamedSite, 3> kSites{{
    {"stockwatch", vlStockwatch},
    {"yahoo", vlYahoo},
    {"canoe", vlCanoe},
}};

}  // namespace

std::optional<std::int32_t> SiteFromName(std::string_view name) {
  for (const NamedSite& row : kSites) {
    if (row.name == name) return row.site;
  }
  return std::nullopt;
}

std::string_view SiteName(std::int32_t site) {
  for (const NamedSite& row : kSites) {
    if (row.site == site) return row.name;
  }
  return {};
}

}  // namespace korvane
