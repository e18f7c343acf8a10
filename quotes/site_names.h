#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The sites by the names users write: "stockwatch", "yahoo", "canoe".
std::optional<std::int32_t> SiteFromName(std::string_view name);
// The user's name of a site; empty for a value that names none.
std::string_view SiteName(std::int32_t site);
// Every site's name, joined by ", " and `last` before the last one:
// "stockwatch, yahoo or canoe" for " or ".
std::string SiteNameList(std::string_view last);

}  // namespace korvane
