#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/quote_table.h"
#include "sites/page_services.h"
#include "util/error.h"

namespace korvane {

// Reads the Canada-Stockwatch reply: an HTML page whose quote table is
// described by its own heading row, in the basic or the trade-time layout.
class QStockwatch : public QuoteProcessor {
 public:
  explicit QStockwatch(PageServices& pages);  // writes the Stockwatch site profile
  void ProcessQuotes(std::string& srcDataInHTML) override;

 private:
  // The site marks its rows up in two ways; the one with a "last trade"
  // column puts attributes on its rows and separates values by entities.
  enum class RowLayout { kBasic, kTradeTime };

  // A normalised piece of the page and the 1-based position of the marker
  // that ended it in the reply.
  struct PagePiece {
    std::string text;
    Pos end = 0;
  };

  // Page reading (stockwatch_layout.cpp).
  void ShowServerInfoPage(const std::string& reply);
  static std::optional<PagePiece> ExtractHeadingRow(const std::string& reply);
  void BuildFieldList(std::string_view headings);
  RowLayout ChooseLayout() const;
  static std::optional<PagePiece> ExtractQuoteRows(const std::string& reply, Pos headingEnd,
                                                   RowLayout layout);
  static std::optional<std::string> ExtractCompanyRow(const std::string& reply, Pos tableEnd);

  // Filling the quote table (stockwatch.cpp).
  // How each field converts its values, by field number, looked up by name
  // once per page (stockwatch.cpp).
  using FieldKinds = std::vector<std::uint8_t>;
  FieldKinds ReadFieldKinds() const;
  void ReadQuoteRows(std::string_view rows);
  void ReadQuoteLine(std::string_view line, Pos row, const FieldKinds& kinds);
  Pos StoreQuoteValue(Pos field, Pos row, std::string_view value, const FieldKinds& kinds);
  void ClearCompanyNames();
  void ReadCompanyOfSingleQuote(const std::string& reply, Pos tableEnd);
  void ReadCompanyInfo(std::string_view company);
  void StoreCompanyValue(Pos field, std::string_view value);

  PageServices& pages_;
  std::string mFieldList;
  std::int32_t mHeadingFields = 0;
};

// Stockwatch takes the host's own symbols, as long as they carry an exchange
// or a "*"; empty for any other.
std::string ToStockwatchSymbol(std::string_view symbol);
// "ABC - T" of a Stockwatch row in the host's form, "T:ABC".
std::string FromStockwatchSymbol(std::string_view symbol);

}  // namespace korvane
