// The symbols a command line gives, and how many requests they make.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/quote_host.h"
#include "sites/site_table.h"

namespace korvane {
namespace {

using Symbols = std::vector<std::string>;

TEST(SplitSymbolText, SplitsAtEverySeparatorAndDropsEmptyPieces) {
  struct Case {
    std::string text;
    Symbols symbols;
  };
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"+++", {}},
      {"T:ABC", {"T:ABC"}},
      {"T:ABC Q:X", {"T:ABC", "Q:X"}},
      {"T:ABC+Q:X", {"T:ABC", "Q:X"}},
      {"T:ABC\tQ:X", {"T:ABC", "Q:X"}},
      {"T:ABC\r\nQ:X\n", {"T:ABC", "Q:X"}},
      {"  T:ABC + +Q:X  ", {"T:ABC", "Q:X"}},
      // Only blanks, line ends and "+" separate: the rest is the symbol's.
      {"I:$INDU,T:ABC.PR.A", {"I:$INDU,T:ABC.PR.A"}},
      {"*XYZ T:\xC3\xA9T", {"*XYZ", "T:\xC3\xA9T"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitSymbolText(c.text), c.symbols) << "text \"" << c.text << "\"";
  }
}

TEST(CountBatches, CountsTheRequestsOfTheSymbolsTheSiteTakes) {
  struct Case {
    std::int32_t site;
    Symbols symbols;
    int batches;
  };
  const Symbols twentyOne(21, "T:ABC");
  const Case cases[] = {
      {vlYahoo, {}, 0},
      {vlYahoo, {"T:ABC"}, 1},
      {vlYahoo, twentyOne, 1},
      // Yahoo declines a host symbol with "*"; Stockwatch takes it.
      {vlYahoo, {"*XYZ"}, 0},
      {vlStockwatch, {"*XYZ"}, 1},
      {vlStockwatch, Symbols(10, "T:ABC"), 1},
      {vlStockwatch, twentyOne, 3},
      // Canoe asks for one symbol at a time and declines two-letter parts.
      {vlCanoe, {"T:ABC", "Q:X", "T:ABC.UN"}, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CountBatches(c.symbols, c.site), c.batches)
        << "site " << c.site << ", " << c.symbols.size() << " symbols";
  }
}

}  // namespace
}  // namespace korvane
