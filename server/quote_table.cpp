#include "server/quote_table.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "ports/log.h"
#include "util/list_walk.h"

namespace korvane {
namespace {

constexpr std::int64_t kUnbounded = std::numeric_limits<std::int64_t>::max();

// The bound of the reply being processed. Everything runs on one thread.
std::int64_t cellLimit = kUnbounded;

// Puts the bound of the previous reply back however the processor ends.
class ReplyBound {
 public:
  explicit ReplyBound(std::size_t replyBytes)
      : limit_(std::exchange(cellLimit, QuoteCellLimit(replyBytes))) {}
  ~ReplyBound() { cellLimit = limit_; }
  ReplyBound(const ReplyBound&) = delete;
  ReplyBound& operator=(const ReplyBound&) = delete;

 private:
  std::int64_t limit_;
};

// Ends a processor's run once its table is refused. It is not the program's
// Error, so no skip-on-error step of the processor swallows it and goes on
// reading a reply that can yield nothing; ProcessReply catches it.
struct TableRefused {};

// Checks a table of `fields` × rows 0..`rowCount` against the 32-bit range
// and the reply's bound before anything is changed. A refused table is gone:
// the reply yields no quotes.
void CheckTableSize(std::int32_t fields, std::int32_t rowCount) {
  if (fields < 0 || rowCount < 0 || rowCount == std::numeric_limits<std::int32_t>::max()) {
    Raise(ErrorKind::kOverflow, "a quote table of " + std::to_string(fields) + " fields and " +
                                    std::to_string(rowCount) + " rows");
  }
  const std::int64_t cells = std::int64_t{fields} * (std::int64_t{rowCount} + 1);
  if (cells <= cellLimit) return;
  LogWarning("Reply refused: its quote table of " + std::to_string(fields) + " fields and " +
             std::to_string(rowCount) + " rows exceeds " + std::to_string(cellLimit) + " cells");
  throw TableRefused();
}

}  // namespace

std::int64_t QuoteCellLimit(std::size_t replyBytes) {
  constexpr std::int64_t kCellsPerByte = 4;
  constexpr std::int64_t kCellsOfAnyReply = 4096;
  // A reply is capped far below this, but the bound must not wrap either.
  const auto bytes = static_cast<std::int64_t>(
      std::min<std::size_t>(replyBytes, std::numeric_limits<std::int32_t>::max()));
  return kCellsPerByte * bytes + kCellsOfAnyReply;
}

void ProcessReply(IProcessing& processor, std::string& reply) {
  const ReplyBound bound(reply.size());
  try {
    processor.ProcessQuotes(reply);
  } catch (const TableRefused&) {
    gQuotes = Variant::Null();
  }
}

void QuoteProcessor::PrepareQuoteTable(std::string_view fieldList, std::string_view separator) {
  const std::int32_t fieldCount = CountOccurrences(fieldList, separator);
  mRowCount = 0;
  mFieldCount = 0;
  CheckTableSize(fieldCount, 0);
  // The rows of a whole batch are made ahead as far as the bound allows:
  // they are the site's, not the reply's, and every processor cuts or grows
  // the table to the rows it filled, so fewer made ahead change nothing.
  std::int32_t rowCount = std::max(gBatchSize, 0);
  if (fieldCount > 0) {
    rowCount =
        static_cast<std::int32_t>(std::min<std::int64_t>(rowCount, cellLimit / fieldCount - 1));
  }
  gQuotes = Variant(SafeArray(kVtVariant, {{1, fieldCount}, {0, rowCount + 1}}));
  mRowCount = rowCount;
  mFieldCount = fieldCount;
  ListWalk names(fieldList, separator);
  Pos position = 0;
  for (std::int32_t field = 1; field <= mFieldCount; ++field) {
    QuoteCell(field, 0) = Variant(std::string(names.Next(position)));
  }
}

void QuoteProcessor::ResizeRows(std::int32_t rowCount) {
  CheckTableSize(mFieldCount, rowCount);
  gQuotes.AsArray().ResizeLast(rowCount + 1);
  mRowCount = rowCount;
}

}  // namespace korvane
