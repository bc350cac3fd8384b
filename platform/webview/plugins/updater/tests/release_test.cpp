/*
 * Tests read_release, which turns an update server's HTTP status and body into one of three
 * results: no update, a Release for one platform, or an error message. Every call goes through
 * read, which fixes the platform to linux-x86_64 and the running version to 1.4.1, so each case
 * varies only the status and the JSON body. The cases cover both manifest shapes, the version
 * comparison that decides whether anything is offered, and the exact wording of each failure.
 */
#include <gtest/gtest.h>

#include "release.hpp"

namespace webview::plugins::updater {
namespace {

const SemVer kCurrent = *SemVer::parse("1.4.1");

// Wraps the status and body into the response read_release takes; the error string is what the
// tests compare.
std::expected<std::optional<Release>, std::string> read(long status, std::string body) {
  return read_release({status, std::move(body)}, "linux-x86_64", kCurrent);
}

TEST(ReadRelease, ReadsThePlatformFormAndTheFlatForm) {
  // Only the linux-x86_64 entry under platforms is used; the windows entry is ignored even though
  // it comes first.
  auto nested = read(200, R"({"version":"1.5.0","notes":"Fixes","pub_date":"2025-01-02T03:04:05Z",
      "platforms":{"windows-x86_64":{"url":"https://w","signature":"W"},
                   "linux-x86_64":{"url":"https://l","signature":"L"}}})");
  ASSERT_TRUE(nested) << nested.error();
  ASSERT_TRUE(*nested);
  EXPECT_EQ((*nested)->version.to_string(), "1.5.0");
  EXPECT_EQ((*nested)->notes, "Fixes");
  EXPECT_EQ((*nested)->pub_date, "2025-01-02T03:04:05Z");
  EXPECT_EQ((*nested)->url, "https://l");
  EXPECT_EQ((*nested)->signature, "L");

  // Without platforms, url and signature come from the top level; a 2.0.0 prerelease still ranks
  // above 1.4.1, and absent notes stay empty.
  auto flat = read(200, R"({"version":"2.0.0-beta.1","url":"https://f","signature":"F"})");
  ASSERT_TRUE(flat && *flat);
  EXPECT_EQ((*flat)->url, "https://f");
  EXPECT_FALSE((*flat)->notes);
}

// Each case gives an empty optional rather than an error: a 204, the same version, the same
// version with build metadata, a 1.4.1 prerelease (which ranks below 1.4.1), and older versions.
TEST(ReadRelease, OnlyANewerVersionIsAnUpdate) {
  struct Case {
    long status;
    const char* body;
  } cases[] = {
      {204, ""},
      {200, R"({"version":"1.4.1","url":"u","signature":"s"})"},
      {200, R"({"version":"1.4.1+build.9","url":"u","signature":"s"})"},
      {200, R"({"version":"1.4.1-rc.1","url":"u","signature":"s"})"},
      {200, R"({"version":"1.3.99","url":"u","signature":"s"})"},
      {200, R"({"version":"0.9.0"})"},  // nothing else is read for an older version
  };
  for (const auto& c : cases) {
    auto got = read(c.status, c.body);
    ASSERT_TRUE(got) << c.body << ": " << got.error();
    EXPECT_FALSE(*got) << c.body;
  }
  // A patch bump is enough to count as an update.
  auto patch = read(200, R"({"version":"1.4.2","url":"u","signature":"s"})");
  ASSERT_TRUE(patch && *patch);
}

// The status is checked before the body, so a 500 is reported even with an empty body. A
// non-string version counts as missing. A platforms value without an object entry for the target
// counts as no package. The address is checked before the signature.
TEST(ReadRelease, MalformedAnswersAreErrors) {
  struct Case {
    long status;
    const char* body;
    const char* error;
  } cases[] = {
      {500, "", "the update server answered with HTTP status 500"},
      {200, "<html>", "the update server's answer is not a JSON object"},
      {200, R"(["1.5.0"])", "the update server's answer is not a JSON object"},
      {200, R"({"url":"u","signature":"s"})", "the update server's answer has no version"},
      {200, R"({"version":150})", "the update server's answer has no version"},
      {200, R"({"version":"1.5"})", "the update server's version is not a semantic version: 1.5"},
      {200, R"({"version":"v1.5.0"})", "the update server's version is not a semantic version: v1.5.0"},
      {200, R"({"version":"1.5.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
       "the update server has no package for linux-x86_64"},
      {200, R"({"version":"1.5.0","platforms":{"linux-x86_64":"u"}})",
       "the update server has no package for linux-x86_64"},
      {200, R"({"version":"1.5.0","platforms":[]})", "the update server has no package for linux-x86_64"},
      {200, R"({"version":"1.5.0","signature":"s"})", "the update server's answer has no package address"},
      {200, R"({"version":"1.5.0","platforms":{"linux-x86_64":{"url":"u"}}})",
       "the update server's answer has no package signature"},
  };
  for (const auto& c : cases) {
    auto got = read(c.status, c.body);
    ASSERT_FALSE(got) << c.body;
    EXPECT_EQ(got.error(), c.error) << c.body;
  }
}

}  // namespace
}  // namespace webview::plugins::updater
