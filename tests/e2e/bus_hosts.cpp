#include "e2e/bus_hosts.h"

#include <set>

#include "bus/variant_codec.h"
#include "e2e/e2e_support.h"

namespace korvane::e2e {

HttpResponse HoldingSite::Answer(const HttpRequest& request) {
  {
    std::unique_lock lock(mutex_);
    paths_.push_back(request.path);
    if (request.path.find("HANG") != std::string::npos) {
      ++holding_;
      // A held request that nobody lets go must not outlive the test.
      wake_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
      --holding_;
    }
  }
  return site_.Handle(request);
}

void ExpectOwnQuotes(const Host& host, const std::vector<std::string>& symbols) {
  std::set<std::string> got;
  for (const auto& [symbol, last] : host.Quotes()) {
    if (symbol == kHangingSymbol) continue;
    got.insert(symbol);
    EXPECT_NEAR(std::stod(last), DemoLast(symbol), 1e-2) << symbol;
  }
  std::set<std::string> expected(symbols.begin(), symbols.end());
  expected.erase(kHangingSymbol);
  EXPECT_EQ(got, expected);
}

}  // namespace korvane::e2e
