/*
 * Tests BodyChannel, which keeps bodies by id, window and direction until taken. Bodies put for a
 * page are taken in the to_page direction and posted bodies in from_page. A successful take
 * removes the body. Ending a page drops the bodies tied to it.
 */
#include "webview/body_channel.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace webview {
namespace {

std::shared_ptr<const Bytes> bytes_of(std::string_view text) { return std::make_shared<const Bytes>(text.begin(), text.end()); }

TEST(BodyChannel, BodiesAreTakenOnceAndOnlyByTheirWindowAndDirection) {
  BodyChannel channel;
  const auto made = channel.put_for_page({"main", 1}, bytes_of("made"));
  const auto posted = channel.put_posted("main", bytes_of("posted"));
  // The two puts for the same window still get distinct ids.
  EXPECT_NE(made, posted);
  // A take with the wrong window or the wrong direction fails and leaves the body in place, as the
  // successful takes below show.
  EXPECT_FALSE(channel.take("other", BodyDirection::to_page, made));
  EXPECT_FALSE(channel.take("main", BodyDirection::from_page, made));
  EXPECT_FALSE(channel.take("main", BodyDirection::to_page, posted));
  for (const auto& [id, direction, text] : {std::tuple{made, BodyDirection::to_page, "made"},
                                            std::tuple{posted, BodyDirection::from_page, "posted"}}) {
    const auto body = channel.take("main", direction, id);
    ASSERT_TRUE(body) << text;
    EXPECT_EQ(std::string(body->begin(), body->end()), text);
    EXPECT_FALSE(channel.take("main", direction, id)) << text << " taken twice";
  }
  // After both takes the channel is empty.
  EXPECT_EQ(channel.size(), 0u);
}

TEST(BodyChannel, APageThatEndsTakesItsBodiesAlong) {
  struct Case {
    const char* what;
    PageRef ended;
    bool keeps_posted;     // posted by "main"
    bool keeps_for_first;  // made for main's document 1
    bool keeps_for_second; // made for main's document 2
  } cases[] = {
      {"the body's own page", {"main", 1}, false, false, true},
      {"a later page of the window", {"main", 2}, false, false, false},
      {"an earlier page of the window", {"main", 0}, false, true, true},
      {"a page of another window", {"other", 5}, true, true, true},
  };
  for (const auto& c : cases) {
    // A fresh channel for each case, so drops from one case do not carry into the next.
    BodyChannel channel;
    const auto posted = channel.put_posted("main", bytes_of("up"));
    const auto first = channel.put_for_page({"main", 1}, bytes_of("one"));
    const auto second = channel.put_for_page({"main", 2}, bytes_of("two"));
    channel.end_page(c.ended);
    EXPECT_EQ(channel.take("main", BodyDirection::from_page, posted) != nullptr, c.keeps_posted) << c.what;
    EXPECT_EQ(channel.take("main", BodyDirection::to_page, first) != nullptr, c.keeps_for_first) << c.what;
    EXPECT_EQ(channel.take("main", BodyDirection::to_page, second) != nullptr, c.keeps_for_second) << c.what;
  }
}

TEST(BodyChannel, NothingIsKeptForAPageThatHasAlreadyEnded) {
  BodyChannel channel;
  channel.end_page({"main", 3});
  // A transfer of the old page that finishes late.
  const auto late = channel.put_for_page({"main", 3}, bytes_of("late"));
  EXPECT_EQ(channel.size(), 0u);
  EXPECT_FALSE(channel.take("main", BodyDirection::to_page, late));
  const auto live = channel.put_for_page({"main", 4}, bytes_of("live"));
  EXPECT_TRUE(channel.take("main", BodyDirection::to_page, live));
}

}  // namespace
}  // namespace webview
