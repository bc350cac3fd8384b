/*
 * Keeps, per data category, the steady-clock time until which sending is held back. update() reads
 * the rate-limit header if there is one, otherwise a 429's Retry-After, with 60 seconds when that
 * is absent or unreadable. limit() only ever pushes a deadline later. limited() checks the
 * all-categories entry and the named one.
 */
#include "rate_limits.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ranges>

namespace sentry {
namespace {

constexpr std::chrono::seconds kDefaultRetryAfter{60};

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Whole or fractional seconds, rounded up; nothing for anything else.
std::optional<std::chrono::seconds> seconds(std::string_view text) {
  // For example, " 2.5 " gives 3 s. "-1", "5s", "abc", NaN and anything above 1e9 give nothing.
  text = trim(text);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || !(value >= 0) || value > 1e9) {
    return std::nullopt;
  }
  return std::chrono::seconds(static_cast<long long>(std::ceil(value)));
}

}  // namespace

void RateLimits::limit(std::string category, Clock::time_point until) {
  auto& current = until_[std::move(category)];
  // A later, shorter limit never cuts an earlier, longer one short.
  current = std::max(current, until);
}

void RateLimits::update(long status, std::optional<std::string_view> rate_limits,
                        std::optional<std::string_view> retry_after, Clock::time_point now) {
  if (rate_limits) {
    // "<seconds>:<category>;<category>...:<scope>[:...]" groups, comma-separated.
    for (const auto group : std::views::split(*rate_limits, ',')) {
      // For example, "60:error;session:org, 5::key" holds error and session for 60 s. The second
      // group has no categories, so it holds everything for 5 s.
      const std::string_view text(group.begin(), group.end());
      const auto colon = text.find(':');
      const auto wait = seconds(text.substr(0, colon));
      // A group whose seconds cannot be read is skipped whole.
      if (!wait) continue;
      const auto rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
      const auto categories = trim(rest.substr(0, rest.find(':')));
      if (categories.empty()) {
        limit("", now + *wait);
        continue;
      }
      for (const auto name : std::views::split(categories, ';')) {
        const auto category = trim(std::string_view(name.begin(), name.end()));
        if (!category.empty()) limit(std::string(category), now + *wait);
      }
    }
  } else if (status == 429) {
    const auto wait = retry_after ? seconds(*retry_after) : std::nullopt;
    limit("", now + wait.value_or(kDefaultRetryAfter));
  }
}

bool RateLimits::limited(std::string_view category, Clock::time_point now) const {
  const auto over = [&](std::string_view name) {
    const auto found = until_.find(name);
    // The check is strict, so a limit lapses exactly at its deadline.
    return found != until_.end() && now < found->second;
  };
  return over("") || over(category);
}

std::string_view item_category(std::string_view item_type) {
  if (item_type == "event") return "error";
  if (item_type == "sessions") return "session";
  return item_type;  // session, attachment, transaction, ...
}

}  // namespace sentry
