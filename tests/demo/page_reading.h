#pragma once

// Reads the demo site's pages back the way a quote client cuts them up, so
// that the tests check what a reader will really see: cells, rows and
// separators, not just the presence of some text.

#include <string>
#include <string_view>
#include <vector>

namespace korvane::demo::testing {

std::string Replace(std::string text, std::string_view find, std::string_view with,
                    std::size_t from = 0);
std::string WithoutTags(std::string text);
// Pieces of `text` that `separator` ends; a piece after the last one is dropped.
std::vector<std::string> Terminated(std::string_view text, std::string_view separator);
std::size_t Count(std::string_view text, std::string_view what);

// The 33-or-so cells of a Canoe page's "Current Quotes" section up to "<BR>".
std::vector<std::string> CanoeCells(const std::string& page);

// The quote rows of a Stockwatch page as lines of ";"-ended values.
std::vector<std::vector<std::string>> StockwatchBasicRows(const std::string& page);
std::vector<std::vector<std::string>> StockwatchTradeTimeRows(const std::string& page);
// The values of the company row that follows the quote table.
std::vector<std::string> StockwatchCompanyValues(const std::string& page);

}  // namespace korvane::demo::testing
