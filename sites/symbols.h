#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

// Translates a host symbol ("T:ABC.PR.A") into the form in which `site`
// is asked for it; the empty text means that the site declines the symbol.
std::string ToSiteSymbol(std::string_view symbol, std::int32_t site);

// Translates a symbol as a site's reply writes it back into the host's
// form. For Yahoo the symbol still carries its enclosing double quotes.
// Raises the invalid-argument error for a Yahoo symbol shorter than two.
std::string ToHostSymbol(std::string_view symbol, std::int32_t site);

}  // namespace korvane
