#pragma once
// What the service told the client to hold back, per data category: the
// X-Sentry-Rate-Limits header on any answer, or Retry-After on a 429 without it.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace sentry {

class RateLimits {
 public:
  using Clock = std::chrono::steady_clock;

  void update(long status, std::optional<std::string_view> rate_limits, std::optional<std::string_view> retry_after,
              Clock::time_point now);
  bool limited(std::string_view category, Clock::time_point now) const;

 private:
  void limit(std::string category, Clock::time_point until);
  // The empty category stands for all of them.
  std::map<std::string, Clock::time_point, std::less<>> until_;
};

// The data category an envelope item counts against.
std::string_view item_category(std::string_view item_type);

}  // namespace sentry
