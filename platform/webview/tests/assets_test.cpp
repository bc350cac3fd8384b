/*
 * Tests how app requests turn into assets: which keys are tried and in what order, MIME types,
 * UTF-8 repair of pages, policy digests, file-backed bodies, and reads of files that change after
 * opening. The two providers record every key they are asked for, so tests can check the fallback
 * order including misses.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "webview/assets.hpp"
#include "webview/testing/app.hpp"

namespace webview {
namespace {

using testing::MapProvider;

// Counts what the resolver asks for, to show which keys it tries.
class RecordingProvider final : public AssetProvider {
 public:
  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    // The key is recorded before answering, so misses show in the list too.
    asked.emplace_back(key);
    if (key == "/index.html") return std::vector<std::uint8_t>{'<', 'p', '>'};
    return std::nullopt;
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override {
    // One digest of each kind, so the policy test can see where each one lands.
    return {{DigestKind::Script, "'sha256-s'"}, {DigestKind::Style, "'sha256-t'"}};
  }
  mutable std::vector<std::string> asked;
};

std::string text_of(const AssetBody& body) {
  auto bytes = read_whole(body);
  if (!bytes) return "error: " + bytes.error();
  return {bytes->begin(), bytes->end()};
}

// An unnamed file in the temporary folder holding `content`; the descriptor
// stays the test's, to change the file under a reader.
int temp_file(std::string_view content) {
  // O_TMPFILE creates a file with no name in P_tmpdir; it disappears once every descriptor to it
  // is closed.
  const int fd = ::open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  // After the write the descriptor's offset sits at the end of the content, so later writes
  // through it append.
  EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  return fd;
}

// Opens every file it has, and says which way it was asked.
class FileProvider final : public AssetProvider {
 public:
  explicit FileProvider(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    asked.push_back("whole " + std::string(key));
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
  }
  std::optional<AssetBody> open_asset(std::string_view key) const override {
    asked.push_back("open " + std::string(key));
    auto it = files_.find(key);
    if (it == files_.end()) return std::nullopt;
    const int fd = temp_file(it->second);
    // The body gets its own duplicate descriptor and the original is closed, so the AssetFile
    // holds the only handle.
    AssetFile file(::dup(fd), it->second.size());
    ::close(fd);
    return AssetBody(std::move(file));
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override { return {}; }
  mutable std::vector<std::string> asked;

 private:
  std::map<std::string, std::string, std::less<>> files_;
};

const MapProvider& fixture() {
  // A function-local static, so every parameterised case shares one provider built once.
  static const MapProvider provider({
      {"/index.html", "<!DOCTYPE html><p>start</p>"},
      {"/404.html", "<!DOCTYPE html><p>missing</p>"},
      {"/settings.html", "<!DOCTYPE html><p>settings</p>"},
      {"/auth/login.html", "<!DOCTYPE html><p>login</p>"},
      {"/docs/index.html", "<!DOCTYPE html><p>docs</p>"},
      {"/_next/static/chunks/app/(dashboard)/layout-1.js", "console.log(1)"},
      {"/styles/site.css", "p{}"},
      {"/caf\xC3\xA9.txt", "utf8 name"},
      {"/bad.html", "<p>\xFF</p>"},
  });
  return provider;
}

struct Case {
  const char* request;
  const char* key;
  const char* mime;
};

// gtest names each parameterised case by its request text.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.request << '"'; }

class Resolve : public ::testing::TestWithParam<Case> {};

TEST_P(Resolve, AnswersWithTheExpectedKeyAndType) {
  const auto& c = GetParam();
  auto served = serve_app_request(fixture(), c.request, std::nullopt);
  ASSERT_TRUE(served) << served.error();
  EXPECT_EQ(served->key, c.key);
  EXPECT_EQ(served->mime_type, c.mime);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Resolve,
    ::testing::Values(
        Case{"", "/index.html", "text/html"}, Case{"/", "/index.html", "text/html"},
        Case{"/settings", "/settings.html", "text/html"}, Case{"/settings/", "/settings.html", "text/html"},
        Case{"/auth/login", "/auth/login.html", "text/html"}, Case{"/docs", "/docs/index.html", "text/html"},
        Case{"/_next/static/chunks/app/%28dashboard%29/layout-1.js",
             "/_next/static/chunks/app/(dashboard)/layout-1.js", "text/javascript"},
        Case{"/Index.html", "/index.html", "text/html"},
        Case{"/_next/static/chunks/0000-0000000000000000.js", "/index.html", "text/javascript"},
        Case{"/404.html", "/404.html", "text/html"}, Case{"/nothing", "/index.html", "text/html"},
        Case{"//styles\\site.css", "/styles/site.css", "text/css"},
        Case{"/caf%C3%A9.txt", "/caf\xC3\xA9.txt", "text/plain"},
        Case{"/%2e%2e/%2e%2e/etc/passwd", "/index.html", "text/html"},
        Case{"/../settings", "/index.html", "text/html"},
        Case{"/docs/./index.html", "/index.html", "text/html"},
        Case{"/a%00b", "/index.html", "text/html"},
        Case{"/%zz%4", "/index.html", "text/html"}));

TEST(ServeAppRequest, TriesTheKeyThenHtmlThenIndexThenTheStartPage) {
  RecordingProvider provider;
  auto served = serve_app_request(provider, "/x/y/", std::nullopt);
  ASSERT_TRUE(served);
  // For "/x/y/" the slash is dropped. The resolver then tries the key as is, then with ".html",
  // then as a folder index, and last the start page.
  EXPECT_EQ(provider.asked, (std::vector<std::string>{"/x/y", "/x/y.html", "/x/y/index.html", "/index.html"}));
  // Without a configured policy no policy header is made.
  EXPECT_FALSE(served->content_security_policy);
}

TEST(ServeAppRequest, InvalidUtf8BecomesReplacementCharacters) {
  RecordingProvider provider;
  serve_app_request(provider, "/a%FFb", std::nullopt);
  // The escaped invalid byte %FF reaches the provider as U+FFFD.
  EXPECT_EQ(provider.asked.front(), "/a\xEF\xBF\xBD" "b");
  auto page = serve_app_request(fixture(), "/bad.html", std::nullopt);
  ASSERT_TRUE(page);
  // Invalid bytes inside a served page are repaired the same way.
  EXPECT_EQ(text_of(page->body), "<p>\xEF\xBF\xBD</p>");
}

TEST(ServeAppRequest, DigestsJoinAConfiguredPolicyOnly) {
  RecordingProvider provider;
  auto served = serve_app_request(provider, "/", std::string("default-src 'self'; script-src 'self'"));
  ASSERT_TRUE(served && served->content_security_policy);
  // The script digest is appended to the existing script-src. style-src is missing from the
  // policy, so it is added with the style digest.
  EXPECT_EQ(*served->content_security_policy, "default-src 'self'; script-src 'self' 'sha256-s'; style-src 'sha256-t'");
}

TEST(ServeAppRequest, NoStartPageIsAnError) {
  MapProvider empty({});
  // With no start page to fall back on, resolution fails.
  EXPECT_FALSE(serve_app_request(empty, "/", std::nullopt));
}

TEST(ServeAppRequest, FilesComeOpenAndPagesWhole) {
  // Past the sniffed head, so only the head can have told the type.
  const std::string data = "{\"a\": \"" + std::string(3 * kSniffedBytes, 'x') + "\"}";
  FileProvider provider({{"/index.html", "<p>\xFF</p>"}, {"/data", data}});

  auto served = serve_app_request(provider, "/data", std::nullopt);
  ASSERT_TRUE(served) << served.error();
  // A file found by the request key is served as an open file rather than read whole.
  ASSERT_TRUE(std::holds_alternative<AssetFile>(served->body));
  EXPECT_EQ(body_size(served->body), data.size());
  EXPECT_EQ(served->mime_type, "application/json");
  EXPECT_EQ(text_of(served->body), data);

  auto page = serve_app_request(provider, "/nothing", std::nullopt);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(text_of(page->body), "<p>\xEF\xBF\xBD</p>") << "pages are repaired, so read whole";
  // open_asset is tried first, for the request key only. The ".html", index and start-page
  // fallbacks use find_asset, because pages are read whole to be repaired.
  EXPECT_EQ(provider.asked, (std::vector<std::string>{"open /data", "open /nothing", "whole /nothing.html",
                                                      "whole /nothing/index.html", "whole /index.html"}));
}

// What a reader meets when the file changes after it was opened.
TEST(AssetFile, ReadsItsLengthOrFailsWhenCutShort) {
  const std::string content(10000, 'c');
  const int fd = temp_file(content);
  AssetBody body = AssetFile(::dup(fd), content.size());
  const auto& file = std::get<AssetFile>(body);
  std::vector<std::uint8_t> piece(4096);

  // This appends "more" through the test's descriptor, growing the file to 10004 bytes. The body
  // still reads only its recorded 10000.
  ASSERT_EQ(::write(fd, "more", 4), 4);
  EXPECT_EQ(text_of(body), content) << "what grew after opening is not sent";
  // From offset 8192, 1808 bytes remain before the length. At the length itself, read_at returns
  // 0.
  EXPECT_EQ(file.read_at(8192, piece), 10000u - 8192u);
  EXPECT_EQ(file.read_at(10000, piece), 0u);

  // After cutting the file to 6000 bytes, the first 4096 bytes still read. The read at 4096 stops
  // at 6000, short of 10000, and is reported as an error rather than a short count.
  ASSERT_EQ(::ftruncate(fd, 6000), 0);
  EXPECT_EQ(file.read_at(0, piece), 4096u);
  EXPECT_EQ(file.read_at(4096, piece), std::unexpected(std::string("the file ended before its length")));
  EXPECT_EQ(text_of(body), "error: the file ended before its length");
  ::close(fd);
}

TEST(MimeType, ExtensionFirstThenContent) {
  const std::vector<std::uint8_t> html{'<', 'h', 't', 'm', 'l', '>'};
  const std::vector<std::uint8_t> blob{0, 1, 2};
  // The extension decides first and ignores case ("B.WOFF2"). Without a known extension the
  // content is sniffed: "<html>" gives text/html and "{}" gives JSON. Unknown bytes fall back to
  // application/octet-stream.
  EXPECT_EQ(mime_type_for("/a/B.WOFF2", blob), "font/woff2");
  EXPECT_EQ(mime_type_for("/settings", html), "text/html");
  EXPECT_EQ(mime_type_for("/.well-known/apple-app-site-association", std::vector<std::uint8_t>{'{', '}'}),
            "application/json");
  EXPECT_EQ(mime_type_for("/_headers", blob), "application/octet-stream");
}

}  // namespace
}  // namespace webview
