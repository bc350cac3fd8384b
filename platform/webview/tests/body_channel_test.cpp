#include "webview/body_channel.hpp"

#include <gtest/gtest.h>

namespace webview {
namespace {

std::shared_ptr<const Bytes> bytes_of(std::string_view text) { return std::make_shared<const Bytes>(text.begin(), text.end()); }

std::string text_of(const BodyPiece& piece) { return {reinterpret_cast<const char*>(piece.data()), piece.length}; }

TEST(BodyChannel, PiecesAreTakenOnceInOrderAndOnlyByTheirWindowAndDirection) {
  BodyChannel channel;
  const PageRef page{"main", 1};
  const auto ids = channel.put_pieces(page, bytes_of("abcdefg"), 3);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_FALSE(channel.take("other", BodyDirection::to_page, ids[0]));
  EXPECT_FALSE(channel.take("main", BodyDirection::from_page, ids[0]));
  std::string joined;
  for (const auto& id : ids) {
    auto piece = channel.take("main", BodyDirection::to_page, id);
    ASSERT_TRUE(piece) << id;
    joined += text_of(*piece);
    EXPECT_FALSE(channel.take("main", BodyDirection::to_page, id)) << "taken twice";
  }
  EXPECT_EQ(joined, "abcdefg");
  EXPECT_EQ(channel.put_pieces(page, bytes_of(""), 3).size(), 1u) << "an empty body still has an id";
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
    BodyChannel channel;
    const auto posted = channel.put_posted("main", bytes_of("up"));
    const auto first = channel.put_pieces({"main", 1}, bytes_of("one"), 16).front();
    const auto second = channel.put_pieces({"main", 2}, bytes_of("two"), 16).front();
    channel.end_page(c.ended);
    EXPECT_EQ(channel.take("main", BodyDirection::from_page, posted).has_value(), c.keeps_posted) << c.what;
    EXPECT_EQ(channel.take("main", BodyDirection::to_page, first).has_value(), c.keeps_for_first) << c.what;
    EXPECT_EQ(channel.take("main", BodyDirection::to_page, second).has_value(), c.keeps_for_second) << c.what;
  }
}

TEST(BodyChannel, NothingIsKeptForAPageThatHasAlreadyEnded) {
  BodyChannel channel;
  channel.end_page({"main", 3});
  // A transfer of the old page that finishes late.
  const auto late = channel.put_pieces({"main", 3}, bytes_of("late"), 16);
  EXPECT_EQ(channel.size(), 0u);
  EXPECT_FALSE(channel.take("main", BodyDirection::to_page, late.front()));
  const auto live = channel.put_pieces({"main", 4}, bytes_of("live"), 16);
  EXPECT_TRUE(channel.take("main", BodyDirection::to_page, live.front()));
}

}  // namespace
}  // namespace webview
