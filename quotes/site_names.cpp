#include "quotes/site_names.h"

#include "sites/site_table.h"

namespace korvane {

std::optional<std::int32_t> SiteFromName(std::string_view name) {
  const WebSite* site = FindWebSite(name);
  return site ? std::optional<std::int32_t>(site->number) : std::nullopt;
}

std::string_view SiteName(std::int32_t site) {
  const WebSite* entry = FindWebSite(site);
  return entry ? entry->name : std::string_view();
}

std::string SiteNameList(std::string_view last) {
  std::string names;
  const auto sites = WebSites();
  for (std::size_t i = 0; i < sites.size(); ++i) {
    if (i > 0) names += i + 1 == sites.size() ? last : ", ";
    names += sites[i].name;
  }
  return names;
}

}  // namespace korvane
