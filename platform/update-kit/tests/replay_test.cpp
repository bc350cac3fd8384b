/*
 * Tests check_not_replayed, which takes a signature's trusted comment (tab-separated "timestamp:"
 * and "version:" fields), the offered version and the optional timestamp remembered from the
 * installed update. On success it returns the timestamp to remember next; otherwise it returns an
 * error text. A later timestamp passes and an earlier one fails; an equal one passes only when the
 * comment names the offered version, and any named version must match the offered one.
 */
#include <gtest/gtest.h>

#include "update_kit/replay.hpp"

namespace {

using update_kit::check_not_replayed;

// The installed update's remembered timestamp, compared with each comment's timestamp.
constexpr std::int64_t kInstalled = 1797419303;

TEST(Replay, AcceptsNewerSignaturesAndSaysWhatToRemember) {
  struct Case {
    const char* comment;
    std::optional<std::int64_t> installed;
    std::optional<std::int64_t> remembered;
  } cases[] = {
      {"timestamp:1797419400\tfile:ota-dist.tar.gz\thashed", kInstalled, 1797419400},
      {"timestamp:1797419400\tfile:ota-dist.tar.gz", std::nullopt, 1797419400},
      {"timestamp:1797419303\tversion:1.7.0", kInstalled, kInstalled},  // same second, version signed
      {"version:1.7.0", kInstalled, kInstalled},
      {"version:1.7.0", std::nullopt, std::nullopt},
  };
  // A comment without a timestamp carries the remembered value over unchanged, or leaves it empty
  // when there was none.
  for (const auto& c : cases) {
    auto got = check_not_replayed(c.comment, "1.7.0", c.installed);
    ASSERT_TRUE(got) << c.comment << ": " << got.error();
    EXPECT_EQ(*got, c.remembered) << c.comment;
  }
}

// An equal timestamp with no version is refused, and an unreadable timestamp is refused with its
// text quoted.
TEST(Replay, RefusesOlderSignaturesAndOtherVersions) {
  struct Case {
    const char* comment;
    std::optional<std::int64_t> installed;
    std::string error;
  } cases[] = {
      {"timestamp:1797419302\tfile:ota-dist.tar.gz\thashed", kInstalled,
       "the update was signed before the one installed"},
      {"timestamp:1797419303\tfile:ota-dist.tar.gz\thashed", kInstalled,
       "the update was signed in the same second as the one installed and names no version"},
      {"timestamp:1797419400\tversion:1.5.0", kInstalled, "the signature is for version 1.5.0, not for the offered version 1.7.0"},
      {"version:1.7.0-rc.1", std::nullopt, "the signature is for version 1.7.0-rc.1, not for the offered version 1.7.0"},
      {"signed by the release team", std::nullopt,
       "the signature's trusted comment names neither its signing time nor a version"},
      {"timestamp:later", std::nullopt, "the signature's trusted comment has an unreadable timestamp: later"},
  };
  for (const auto& c : cases) {
    auto got = check_not_replayed(c.comment, "1.7.0", c.installed);
    ASSERT_FALSE(got) << c.comment;
    EXPECT_EQ(got.error(), c.error) << c.comment;
  }
}

}  // namespace
