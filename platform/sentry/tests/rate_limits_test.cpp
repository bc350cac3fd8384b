/*
 * Checks RateLimits against the service's rate-limit and Retry-After headers. Each case applies
 * one update from a response, then queries four categories 10 s and 70 s later. Limits from the
 * header apply per listed category, while a 429 without the header falls back to Retry-After for
 * all of them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "rate_limits.hpp"

namespace {

using namespace std::chrono_literals;
using sentry::RateLimits;

// One response and the categories expected to be held back at each of the two probe times; an
// empty list means none are.
struct Case {
  const char* name;
  long status;
  std::optional<std::string_view> rate_limits;
  std::optional<std::string_view> retry_after;
  // What is held back 10 s later, and what 70 s later.
  std::vector<std::string_view> limited_at_10s;
  std::vector<std::string_view> limited_at_70s;
};

TEST(RateLimits, FollowTheServiceHeadersPerCategory) {
  const std::vector<std::string_view> categories = {"error", "session", "attachment", "transaction"};
  // The 60 s limits have run out by 70 s, so only the 120 s session group and the 100 s
  // all-category limit outlast the second probe. The 65 s Retry-After and the date, taken as a
  // minute, both end before it.
  const Case cases[] = {
      {"a category on a 200", 200, "60:error:key", std::nullopt, {"error"}, {}},
      {"several categories and groups", 200, "60:error;attachment:key, 120:session:organization", std::nullopt,
       {"error", "attachment", "session"}, {"session"}},
      {"no categories means all", 200, "100::organization", std::nullopt, categories, categories},
      {"reason code and namespaces are read past", 200, "60:transaction:key:quota_exceeded:custom", std::nullopt,
       {"transaction"}, {}},
      {"fractional seconds round up", 200, "60.2:error:key", std::nullopt, {"error"}, {}},
      {"the header wins over Retry-After on a 429", 429, "60:session:key", "3600", {"session"}, {}},
      {"a 429 without it silences all for Retry-After", 429, std::nullopt, "65", categories, {}},
      {"a 429 with a date or nothing means a minute", 429, std::nullopt, "Wed, 21 Oct 2015 07:28:00 GMT", categories, {}},
      {"Retry-After alone on a 200 is not a limit", 200, std::nullopt, "60", {}, {}},
      {"a malformed group is skipped, the rest holds", 200, "soon:error:key, 60:session:key", std::nullopt, {"session"}, {}},
      {"an unknown category limits only itself", 200, "60:profile:key", std::nullopt, {}, {}},
  };
  const auto start = RateLimits::Clock::now();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RateLimits limits;
    limits.update(c.status, c.rate_limits, c.retry_after, start);
    for (const auto category : categories) {
      SCOPED_TRACE(std::string(category));
      // Counting the category in the expected list turns membership into the expected boolean.
      EXPECT_EQ(limits.limited(category, start + 10s), std::ranges::count(c.limited_at_10s, category) == 1);
      EXPECT_EQ(limits.limited(category, start + 70s), std::ranges::count(c.limited_at_70s, category) == 1);
    }
  }
}

TEST(RateLimits, ALaterShorterLimitDoesNotShortenAnEarlierOne) {
  RateLimits limits;
  const auto start = RateLimits::Clock::now();
  limits.update(200, "120:error:key", std::nullopt, start);
  // This 5 s limit would end at 6 s, yet the 120 s one set a second earlier still holds at 60 s.
  limits.update(200, "5:error:key", std::nullopt, start + 1s);
  EXPECT_TRUE(limits.limited("error", start + 60s));
}

TEST(RateLimits, ItemsCountAgainstTheirCategory) {
  // Envelope item types map to rate-limit categories, so an event is checked under error.
  EXPECT_EQ(sentry::item_category("event"), "error");
  EXPECT_EQ(sentry::item_category("session"), "session");
  EXPECT_EQ(sentry::item_category("sessions"), "session");
  EXPECT_EQ(sentry::item_category("attachment"), "attachment");
}

}  // namespace
