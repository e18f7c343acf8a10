#include "processor_fuzz.h"

#include <map>
#include <memory>
#include <string>

#include "download/frm_inet.h"
#include "fuzz_check.h"
#include "platform/reply_text.h"
#include "ports/log.h"
#include "server/quote_table.h"
#include "server/shared_state.h"
#include "sites/site_table.h"

namespace korvane::fuzz {
namespace {

// Keeps the page files in memory; the window does nothing.
class MemoryPages : public PageServices {
 public:
  std::string ProgramDirectory() override { return "/fuzz"; }
  void WriteTextFile(const std::string& path, std::string_view content) override {
    files[path] = std::string(content);
  }
  void ShowInfoWindow() override {}
  void NavigateInfoWindow(const std::string&) override {}
  std::map<std::string, std::string> files;
};

// The checks the download loop makes before it hands a reply on.
bool HandedOn(std::int32_t webSite, const std::string& reply) {
  return ClassifyReply(reply, FindWebSite(webSite)) == ReplyKind::kUsable;
}

void NoWarnings(std::string_view) {}

// Frees what a run leaves in the shared state, so that each run frees what
// it allocates and libFuzzer's per-input leak check stays quiet.
class SharedStateScope {
 public:
  SharedStateScope() { ResetSharedState(); }
  ~SharedStateScope() { ResetSharedState(); }
  SharedStateScope(const SharedStateScope&) = delete;
  SharedStateScope& operator=(const SharedStateScope&) = delete;
};

}  // namespace

int FuzzProcessor(std::int32_t webSite, const unsigned char* data, std::size_t size) {
  RunProcessor(webSite, data, size, [](const Variant&) {});
  return 0;
}

void RunProcessor(std::int32_t webSite, const unsigned char* data, std::size_t size,
                  const std::function<void(const Variant& table)>& onTable) {
  static const WarningSink quiet = SetWarningSink(&NoWarnings);
  (void)quiet;
  const SharedStateScope scope;
  std::string reply = ReplyBodyToUtf8(std::string(AsText(data, size)));
  if (!HandedOn(webSite, reply)) return;

  MemoryPages pages;
  const std::shared_ptr<IProcessing> processor = CreateProcessor(webSite, pages);
  FUZZ_CHECK(processor != nullptr);
  const std::int64_t limit = QuoteCellLimit(reply.size());
  gQuotes = Variant::Null();
  try {
    ProcessReply(*processor, reply);
  } catch (const Error&) {
    // What the server does around the processor: the table stays as it is.
  }
  if (!gQuotes.IsArray()) {
    FUZZ_CHECK(gQuotes.IsNull());
    return;
  }
  const SafeArray& table = gQuotes.AsArray();
  FUZZ_CHECK(table.Dimensions() == 2);
  FUZZ_CHECK(table.LowerBound(1) == 1 && table.LowerBound(2) == 0);
  const std::int64_t cells =
      std::int64_t{table.UpperBound(1)} * (std::int64_t{table.UpperBound(2)} + 1);
  FUZZ_CHECK(cells <= limit);
  for (std::int32_t field = 1; field <= table.UpperBound(1); ++field) {
    const Variant& name = table.At(field, 0);
    FUZZ_CHECK(name.IsString() || name.IsEmpty());
  }
  onTable(gQuotes);
}

}  // namespace korvane::fuzz
