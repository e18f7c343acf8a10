#pragma once

// The Stockwatch processor's own tables, shared by its two files: which
// fields each heading of the page stands for, and the field numbers that
// follow from their order.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::stockwatch {

struct HeadingFields {
  std::string_view heading;
  std::string_view fields;  // each name followed by ";"
  std::int32_t count;
};

// One heading can stand for several values of a row ("Bid - Ask" holds the
// bid size, bid, ask and ask size), so it expands into as many fields.
// "Hi-Lo" is the narrow page's form of "Open-Hi-Lo", and no page has both.
inline constexpr std::array<HeadingFields, 13> kHeadingFields{{
    {"Sym-X", "Symbol;", 1},
    {"Bid - Ask", "BidSize;Bid;Ask;AskSize;", 4},
    {"Last", "Last;", 1},
    {"Chg", "Change;", 1},
    {"%", "ChangePercent;", 1},
    {"Vol", "Volume;", 1},
    {"$Vol", "DollarVolume;", 1},
    {"#tr", "NumberTrades;", 1},
    {"Hi-Lo", "DayHi;DayLo;", 2},
    {"Open-Hi-Lo", "Open;DayHi;DayLo;", 3},
    {"Year Hi-Lo", "YearHi;YearLo;", 2},
    {"last trade", "LastTraded;", 1},
    {"News", "News;", 1},
}};

// The company rows below a single quote are read by position into these.
inline constexpr std::string_view kCompanyFields =
    "Name;EarnPerSh;PERatio;DivYield;DivPerSh;ExDivDate;";

// The number of `name` among the fields of the full column set: every
// heading in table order but the narrow "Hi-Lo", then the company fields;
// 0 when it is none of them.
constexpr std::int32_t FullSetFieldNumber(std::string_view name) {
  std::int32_t number = 0;
  auto find = [&](std::string_view fields) {
    for (std::size_t start = 0; start < fields.size();) {
      const std::size_t end = fields.find(';', start);
      ++number;
      if (fields.substr(start, end - start) == name) return true;
      start = end + 1;
    }
    return false;
  };
  for (const HeadingFields& row : kHeadingFields) {
    if (row.heading != "Hi-Lo" && find(row.fields)) return number;
  }
  return find(kCompanyFields) ? number : 0;
}

// Where the trading state of a quote without bid and ask, and the three
// empty prices of a quote that did not open, are written.
inline constexpr std::int32_t kBidField = FullSetFieldNumber("Bid");
inline constexpr std::array<std::int32_t, 3> kOpenHighLowFields{
    FullSetFieldNumber("Open"), FullSetFieldNumber("DayHi"), FullSetFieldNumber("DayLo")};
// The company values are read by position, never past this field.
inline constexpr std::int32_t kLastCompanyField = FullSetFieldNumber("ExDivDate");

static_assert(kBidField == 3, "the bid follows the symbol and the bid size");
static_assert(kOpenHighLowFields == std::array<std::int32_t, 3>{12, 13, 14},
              "open, high and low stand together after the eleven fields before them");
static_assert(kLastCompanyField == 24, "the full column set has 24 fields");

// The marker texts by which the company rows below the quote table are found.
inline constexpr std::string_view kTableEnd = "</table>";
inline constexpr std::string_view kRowEnd = "</tr>";
inline constexpr std::string_view kRowStart = "<tr>";
inline constexpr std::string_view kLineBreak = "\r\n";

// The company headings' row ends after the quote table's end marker.
inline constexpr std::int32_t kPastTableEnd = kTableEnd.size();
// The values' row ends after the headings' row end and its line break.
inline constexpr std::int32_t kPastHeadingsRowEnd = kRowEnd.size() + kLineBreak.size();
// The company values start after the headings' row end and the values' row start.
inline constexpr std::int32_t kCompanyValuesStart = kRowEnd.size() + kRowStart.size();

static_assert(kPastTableEnd == 8 && kPastHeadingsRowEnd == 7 && kCompanyValuesStart == 9,
              "the offsets the page reading has always used");

// The quote rows of a basic-layout page as lines of ";"-separated values,
// each line ended by a ";".
std::string BasicRows(std::string_view rows);

}  // namespace korvane::stockwatch
