// Turning the host's symbols into batches of site symbols.

#include "download/frm_inet.h"
#include "download/url_encoding.h"
#include "server/shared_state.h"
#include "sites/symbols.h"
#include "util/list_walk.h"
#include "util/text_clean.h"

namespace korvane {
namespace {

// The batch size is 0 until a site is chosen, and the host learns of a list
// given too early by this error.
Pos CheckedRemainder(Pos dividend, Pos divisor) {
  if (divisor == 0) Raise(ErrorKind::kDivisionByZero, "no site chosen, so no batch size");
  return dividend % divisor;
}

}  // namespace

// Collects accepted site symbols into batches of gBatchSize, straight into
// the window's batch list, so that a failure part-way leaves the batches
// completed before it.
class frmInet::BatchBuilder {
 public:
  explicit BatchBuilder(frmInet& window) : window_(window) {
    window_.mBatches.clear();
    window_.mBatchCount = 0;
  }

  // Translates one host symbol; false when the site declines it.
  bool Add(std::string_view hostSymbol) {
    const std::string siteSymbol = ToSiteSymbol(hostSymbol, gWebSite);
    if (siteSymbol.empty()) return false;
    if (accepted_ == std::numeric_limits<Pos>::max()) {
      Raise(ErrorKind::kOverflow, "more than 2147483647 symbols accepted");
    }
    ++accepted_;
    if (!open_.text.empty()) {
      open_.text += '+';
      open_.query += '+';
    }
    open_.text += siteSymbol;
    open_.query += EncodeSymbolForUrl(siteSymbol);
    return true;
  }

  Pos Accepted() const { return accepted_; }
  bool HasOpenBatch() const { return !open_.text.empty(); }

  void Close() {
    // The batches live until the next symbol list; a long list is kept at
    // its size, not at the room its texts grew into.
    open_.text.shrink_to_fit();
    open_.query.shrink_to_fit();
    window_.mBatches.push_back(std::move(open_));
    window_.mBatchCount = ToPos(window_.mBatches.size());
    open_ = {};
  }

 private:
  frmInet& window_;
  Pos accepted_ = 0;
  Batch open_;
};

void frmInet::StartDownload(const Variant& vSymbols) {
  if (mDownloading) interrupted_ = true;
  if (!vSymbols.IsEmpty()) {
    RaiseStatus("Distributing symbols ...");
    const std::string typeName = vSymbols.TypeName();
    if (typeName == "String") {
      SplitSymbolList(vSymbols.AsString());
    } else if (typeName == "Variant()") {
      SplitSymbolArray(vSymbols);
    }
    if (mBatchCount == 0) RaiseStatus("No symbols distributed.");
  }
  SetTimerInterval(kTimerInterval);
  if (mDownloading) restart_ = true;
  runPending_ = true;
  pendingCancelled_ = false;
}

void frmInet::SplitSymbolList(std::string symbols) {
  if (symbols.empty()) return;
  symbols = std::string(Trim(symbols, " "));
  if (!symbols.ends_with('+')) symbols += '+';

  BatchBuilder builder(*this);
  Pos position = 0;
  do {
    const std::string_view token = NextToken(symbols, position, "+");
    if (position > 0) builder.Add(token);
    // The remainder is taken whether or not a batch is open, so that a list
    // given before any site was chosen fails however its symbols fare.
    const bool batchFull = CheckedRemainder(builder.Accepted(), gBatchSize) == 0;
    if (builder.HasOpenBatch() && (batchFull || position == 0)) builder.Close();
  } while (position > 0);
}

void frmInet::SplitSymbolArray(const Variant& vSymbols) {
  const SafeArray& symbols = vSymbols.AsArray();
  BatchBuilder builder(*this);
  const std::int32_t upper = symbols.UpperBound(2);
  for (std::int32_t i = 0; i <= upper; ++i) {
    if (builder.Add(symbols.At(0, i).ToText()) &&
        CheckedRemainder(builder.Accepted(), gBatchSize) == 0) {
      builder.Close();
    }
  }
  if (builder.HasOpenBatch()) builder.Close();
}

}  // namespace korvane
