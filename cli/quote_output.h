#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "server/variant.h"

namespace korvane {

enum class OutputFormat { kTable, kCsv, kJson };

// Quote tables as they arrive, merged for printing: tables whose field
// names agree become one block (a Canoe download sends one table per symbol).
class QuoteOutput {
 public:
  // Adds the data rows of a quote table (fields 1..F by rows 0..R).
  void Add(const Variant& table);
  int RowCount() const;
  void Print(std::ostream& out, OutputFormat format) const;

 private:
  struct Block {
    std::vector<Variant> names;
    std::vector<std::vector<Variant>> rows;
  };
  void PrintTable(std::ostream& out) const;
  void PrintCsv(std::ostream& out) const;
  void PrintJson(std::ostream& out) const;

  std::vector<Block> blocks_;
};

// A cell as plain text: Empty and Null as nothing, singles with the fewest
// digits that read back as the same single.
std::string CellText(const Variant& cell);

}  // namespace korvane
