#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace korvane::demo {

// At most `requests` requests in any `seconds`; zero requests: no limit.
struct RateLimit {
  int requests = 0;
  double seconds = 0;
};

// "5/1" (five a second), "1/2" (one every two seconds); none for anything
// else.
std::optional<RateLimit> ParseRateLimit(std::string_view text);

// Counts the requests a service answers, as services of today do to hold
// each client to its plan. Safe to call from several threads at once.
class RateLimiter {
 public:
  // `clock` gives seconds on a clock that never goes back.
  RateLimiter(RateLimit limit, std::function<double()> clock);

  // None when a request may go ahead (it is counted); else the whole
  // seconds, at least 1, until it may: the Retry-After of a 429.
  std::optional<int> RetryAfter();

 private:
  RateLimit limit_;
  std::function<double()> clock_;
  std::mutex mutex_;
  std::deque<double> answered_;  // the times of the requests in the window
};

}  // namespace korvane::demo
