#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::demo {

// The demo's quote services of today's kind, asked with Yahoo's symbols
// (ABC.TO, ABCD, ^DJI): a JSON service with a batch and a single endpoint,
// and a CSV service with a header line. Symbols are matched as Yahoo
// matches them, upper and lower case included.

// {"data":[quote, ...],"error":null}: one quote object per known symbol, in
// the order asked; unknown symbols are left out.
std::string JsonBatchReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds);

// The quote object of one symbol alone; empty when the symbol is unknown.
std::string JsonQuoteReply(std::string_view symbol, std::int64_t unixSeconds);

// {"data":[],"error":{"code":C,"message":"..."}}: what the JSON service
// sends instead of quotes.
std::string JsonErrorReply(int code, std::string_view message);

// A header line, then one line per symbol asked: figures as a spreadsheet
// would export them (thousands commas, "+0.99%", a US date and a 12-hour
// time), "N/A" in every figure of an unknown symbol.
std::string CsvReply(const std::vector<std::string>& symbols, std::int64_t unixSeconds);

}  // namespace korvane::demo
