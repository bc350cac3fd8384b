/*
 * Tests open_bundle and the read and open methods of the bundle it returns. open_bundle reads the
 * record that write_release_record left in a release folder, and it refuses the folder in three
 * cases: the record is for another native version, the record is incomplete or unparsable, or the
 * files folder is gone. read returns a file's whole bytes up to a byte limit. open returns a
 * handle of any size. Both answer nothing for keys that resolve outside files, whether through
 * links or dot-dot segments.
 */
#include <gtest/gtest.h>

#include "bundle.hpp"
#include "support.hpp"

namespace webview::plugins::ota_updater {
namespace {

namespace fs = std::filesystem;

// The file's text, nothing for no file, or "error: " and why it cannot be read.
std::optional<std::string> text(const std::expected<std::optional<std::vector<std::uint8_t>>, std::string>& bytes) {
  // Turns a read error into text, so one EXPECT_EQ can compare contents, absence or failure.
  if (!bytes) return "error: " + bytes.error();
  if (!*bytes) return std::nullopt;
  return std::string((*bytes)->begin(), (*bytes)->end());
}

// A release whose files hold links pointing inside and outside the bundle.
class BundleRead : public ::testing::Test {
 protected:
  // The links cover each way out. inner stays inside files. out climbs three levels to the
  // temporary root where secret lives. absolute names that file directly. up points at the release
  // folder, which holds release.json.
  void SetUp() override {
    sys::testing::write_file(release() / "files/index.html", "bundle index");
    sys::testing::write_file(release() / "files/sub/app.js", "app");
    sys::testing::write_file(tmp_.path() / "secret", "outside");
    fs::create_symlink("sub/app.js", release() / "files/inner");
    fs::create_symlink("../../../secret", release() / "files/out");
    fs::create_symlink(tmp_.path() / "secret", release() / "files/absolute");
    fs::create_directory_symlink("..", release() / "files/up");
    // The record binds the bundle to native version 1.4.1, so every open_bundle call must pass
    // native_ to succeed.
    ASSERT_TRUE(write_release_record(release(), {*SemVer::parse("2.0.0"), native_, 1797419303}));
  }
  std::optional<std::string> read(std::string_view key) const {
    // Each read opens the bundle again with a 1000-byte limit, so it sees files that a test writes
    // after SetUp.
    auto bundle = open_bundle(release(), native_);
    if (!bundle) return "error: " + bundle.error();
    return text((*bundle)->read(key, 1000));
  }
  fs::path release() const { return tmp_.path() / "ota/release-1"; }

  sys::testing::TempDir tmp_;
  const SemVer native_ = *SemVer::parse("1.4.1");
};

TEST_F(BundleRead, ServesItsFilesAndNothingOutsideThem) {
  auto bundle = open_bundle(release(), native_);
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ((*bundle)->version.to_string(), "2.0.0");
  EXPECT_EQ((*bundle)->signed_at, 1797419303);
  EXPECT_EQ(read("/index.html"), "bundle index");
  EXPECT_EQ(read("/sub/app.js"), "app");
  EXPECT_EQ(read("/inner"), "app");
  // Escaping keys, a directory, a missing file, the root and an empty key all give nothing rather
  // than an error.
  for (const char* key : {"/out", "/absolute", "/up/release.json", "/../release.json", "/sub/../../release.json",
                          "/sub", "/missing.html", "/", ""})
    EXPECT_EQ(read(key), std::nullopt) << key;
}

TEST_F(BundleRead, AFileTooLargeToServeIsAnErrorNotAMissingFile) {
  // These sizes sit either side of the limit: 1000 bytes is served, and 1001 is an error that
  // names the file.
  sys::testing::write_file(release() / "files/big.html", std::string(1001, 'b'));
  sys::testing::write_file(release() / "files/limit.html", std::string(1000, 'l'));
  EXPECT_EQ(read("/big.html"), "error: the bundle's file big.html cannot be read: it is larger than the limit of 1000 bytes");
  EXPECT_EQ(read("/limit.html"), std::string(1000, 'l'));
}

// Opened to be sent as read, a file has no size limit; the folder's bounds hold.
TEST_F(BundleRead, OpensAFileOfAnySizeButNothingOutsideTheFiles) {
  sys::testing::write_file(release() / "files/big.js", std::string(1001, 'b'));
  auto bundle = open_bundle(release(), native_);
  ASSERT_TRUE(bundle) << bundle.error();
  // open ignores the read limit; the handle reports the file's size, and read_whole yields all
  // 1001 bytes.
  auto big = (*bundle)->open("/big.js");
  ASSERT_TRUE(big && *big);
  EXPECT_EQ((**big).size(), 1001u);
  EXPECT_EQ(read_whole(std::move(**big)), std::vector<std::uint8_t>(1001, 'b'));
  auto inner = (*bundle)->open("/inner");
  ASSERT_TRUE(inner && *inner);
  EXPECT_EQ((**inner).size(), 3u);
  // For open, an escaping key is still a success with an empty result, not a failure.
  for (const char* key : {"/out", "/absolute", "/up/release.json", "/sub/../../release.json", "/sub", "/missing", ""}) {
    auto outside = (*bundle)->open(key);
    ASSERT_TRUE(outside) << key << ": " << outside.error();
    EXPECT_FALSE(*outside) << key;
  }
}

TEST_F(BundleRead, OnlyABundleRecordedForThisProgramOpens) {
  // A native version other than the recorded one refuses the bundle.
  EXPECT_FALSE(open_bundle(release(), *SemVer::parse("1.5.0")));
  sys::testing::write_file(release() / "release.json", "{\"version\":\"2.0.0\"}");
  EXPECT_FALSE(open_bundle(release(), native_));
  sys::testing::write_file(release() / "release.json", "garbage");
  EXPECT_FALSE(open_bundle(release(), native_));
  // The signing time in the record is optional and reads back empty when written so.
  ASSERT_TRUE(write_release_record(release(), {*SemVer::parse("2.0.0"), native_, std::nullopt}));
  EXPECT_EQ((*open_bundle(release(), native_))->signed_at, std::nullopt);
  // Even with a valid record, a release without its files folder is refused.
  fs::remove_all(release() / "files");
  EXPECT_FALSE(open_bundle(release(), native_));
}

}  // namespace
}  // namespace webview::plugins::ota_updater
