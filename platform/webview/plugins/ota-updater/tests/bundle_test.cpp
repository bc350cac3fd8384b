#include <gtest/gtest.h>

#include "bundle.hpp"
#include "support.hpp"

namespace webview::plugins::ota {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> text(const std::optional<std::vector<std::uint8_t>>& bytes) {
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// A release whose files hold links pointing inside and outside the bundle.
class BundleRead : public ::testing::Test {
 protected:
  void SetUp() override {
    update_testing::write_file(release() / "files/index.html", "bundle index");
    update_testing::write_file(release() / "files/sub/app.js", "app");
    update_testing::write_file(tmp_.path() / "secret", "outside");
    fs::create_symlink("sub/app.js", release() / "files/inner");
    fs::create_symlink("../../../secret", release() / "files/out");
    fs::create_symlink(tmp_.path() / "secret", release() / "files/absolute");
    fs::create_directory_symlink("..", release() / "files/up");
    ASSERT_TRUE(write_release_record(release(), *SemVer::parse("2.0.0"), native_));
  }
  fs::path release() const { return tmp_.path() / "ota/release-1"; }

  update_testing::TempDir tmp_;
  const SemVer native_ = *SemVer::parse("1.4.1");
};

TEST_F(BundleRead, ServesItsFilesAndNothingOutsideThem) {
  auto bundle = open_bundle(release(), native_);
  ASSERT_TRUE(bundle) << bundle.error();
  EXPECT_EQ((*bundle)->version.to_string(), "2.0.0");
  EXPECT_EQ(text((*bundle)->read("/index.html")), "bundle index");
  EXPECT_EQ(text((*bundle)->read("/sub/app.js")), "app");
  EXPECT_EQ(text((*bundle)->read("/inner")), "app");
  for (const char* key : {"/out", "/absolute", "/up/release.json", "/../release.json", "/sub/../../release.json",
                          "/sub", "/missing.html", "/", ""})
    EXPECT_EQ(text((*bundle)->read(key)), std::nullopt) << key;
}

TEST_F(BundleRead, OnlyABundleRecordedForThisProgramOpens) {
  EXPECT_FALSE(open_bundle(release(), *SemVer::parse("1.5.0")));
  update_testing::write_file(release() / "release.json", "{\"version\":\"2.0.0\"}");
  EXPECT_FALSE(open_bundle(release(), native_));
  update_testing::write_file(release() / "release.json", "garbage");
  EXPECT_FALSE(open_bundle(release(), native_));
  ASSERT_TRUE(write_release_record(release(), *SemVer::parse("2.0.0"), native_));
  fs::remove_all(release() / "files");
  EXPECT_FALSE(open_bundle(release(), native_));
}

}  // namespace
}  // namespace webview::plugins::ota
