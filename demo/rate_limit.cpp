#include "demo/rate_limit.h"

#include <charconv>
#include <cmath>

namespace korvane::demo {

std::optional<RateLimit> ParseRateLimit(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  RateLimit limit;
  const std::string_view count = text.substr(0, slash);
  const std::string_view seconds = text.substr(slash + 1);
  const auto readCount = std::from_chars(count.data(), count.data() + count.size(), limit.requests);
  const auto readSeconds =
      std::from_chars(seconds.data(), seconds.data() + seconds.size(), limit.seconds);
  if (readCount.ec != std::errc() || readCount.ptr != count.data() + count.size() ||
      readSeconds.ec != std::errc() || readSeconds.ptr != seconds.data() + seconds.size() ||
      limit.requests < 1 || limit.requests > 100000 || !(limit.seconds > 0) || limit.seconds > 3600)
    return std::nullopt;
  return limit;
}

RateLimiter::RateLimiter(RateLimit limit, std::function<double()> clock)
    : limit_(limit), clock_(std::move(clock)) {}

std::optional<int> RateLimiter::RetryAfter() {
  if (limit_.requests <= 0) return std::nullopt;
  std::lock_guard lock(mutex_);
  const double now = clock_();
  while (!answered_.empty() && answered_.front() <= now - limit_.seconds)
    answered_.pop_front();
  if (static_cast<int>(answered_.size()) < limit_.requests) {
    answered_.push_back(now);
    return std::nullopt;
  }
  const double wait = answered_.front() + limit_.seconds - now;
  return std::max(1, static_cast<int>(std::ceil(wait)));
}

}  // namespace korvane::demo
