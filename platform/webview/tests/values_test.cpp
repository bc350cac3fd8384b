/*
 * Checks value types parsed from strings: strict SemVer parsing and precedence, absolute URL
 * parsing, and which dialog locations map to local file paths.
 */
#include <gtest/gtest.h>

#include "webview/dialog.hpp"
#include "webview/semver.hpp"
#include "webview/url.hpp"

namespace webview {
namespace {

TEST(SemVer, ParsesStrictlyAndOrdersByPrecedence) {
  auto v = SemVer::parse("1.4.1");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->major, 1u);
  EXPECT_EQ(v->minor, 4u);
  EXPECT_EQ(v->patch, 1u);
  EXPECT_TRUE(v->pre_release.empty() && v->build_metadata.empty());
  // Rejected inputs include empty input, missing or extra parts, leading zeros, non-numeric parts,
  // and empty pre-release or build suffixes. A numeric pre-release part with a leading zero and a
  // prefix before the version are also rejected.
  for (const char* bad : {"", "1.4", "1.4.1.0", "01.4.1", "1.4.x", "1.4.1-", "1.4.1-01", "1.4.1+", "v1.4.1"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                           "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.4.1", "1.10.0"};
  // Adjacent pairs must ascend: pre-releases sort before the release, and numeric parts compare as
  // numbers (beta.2 before beta.11, 1.4.1 before 1.10.0); the last check shows that build metadata
  // is ignored.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i)
    EXPECT_TRUE(*SemVer::parse(ordered[i]) < *SemVer::parse(ordered[i + 1])) << ordered[i];
  EXPECT_EQ(compare(*SemVer::parse("1.0.0+a"), *SemVer::parse("1.0.0+b")), std::strong_ordering::equal);
}

TEST(Url, ParsesAbsoluteAddressesOnly) {
  auto url = Url::parse("http://127.0.0.1:3000/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "http");
  EXPECT_EQ(url->host, "127.0.0.1");
  EXPECT_EQ(url->port, 3000);
  EXPECT_EQ(url->path, "/");
  EXPECT_FALSE(Url::parse("no scheme here"));
  // 99999 is above 65535, the largest 16-bit port.
  EXPECT_FALSE(Url::parse("http://a:99999/"));
}

TEST(DialogLocation, OnlyLocalFilesArePaths) {
  EXPECT_EQ(DialogLocation{"file:///tmp/a%20b.txt"}.to_path().value(), "/tmp/a b.txt");
  EXPECT_EQ(DialogLocation{"/tmp/x"}.to_path().value(), "/tmp/x");
  EXPECT_FALSE(DialogLocation{"sftp://host/file"}.to_path());
  // Other schemes, file URLs that name a host, and an escaped NUL byte all yield no path.
  EXPECT_FALSE(DialogLocation{"file://otherhost/file"}.to_path());
  EXPECT_FALSE(DialogLocation{"file:///a%00b"}.to_path());
}

}  // namespace
}  // namespace webview
