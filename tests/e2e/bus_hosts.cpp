#include "e2e/bus_hosts.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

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
  std::this_thread::sleep_for(requestTime_.load());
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

std::vector<std::unique_ptr<Host>> CreateHostsAtOnce(const PrivateBus& bus, int count) {
  std::vector<std::unique_ptr<Host>> hosts;
  std::vector<std::shared_ptr<PendingReply>> pending;
  for (int i = 0; i < count; ++i) {
    hosts.push_back(std::make_unique<Host>(bus));
    pending.push_back(hosts.back()->CreateLater());
  }
  const bool answered = RunMainLoopUntil(
      [&] {
        return std::all_of(pending.begin(), pending.end(), [](const auto& p) { return p->done; });
      },
      std::chrono::seconds(60));
  if (!answered) {
    ADD_FAILURE() << "not every Create was answered";
    return {};
  }
  for (int i = 0; i < count; ++i) {
    if (!pending[i]->reply.Ok()) {
      ADD_FAILURE() << pending[i]->reply.error << ": " << pending[i]->reply.message;
      return {};
    }
    hosts[i]->Created(pending[i]->reply);
  }
  return hosts;
}

}  // namespace korvane::e2e
