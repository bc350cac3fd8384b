#include <gtest/gtest.h>

#include "test_app.hpp"
#include "webview/assets.hpp"

namespace webview {
namespace {

using testing::MapProvider;

// Counts what the resolver asks for, to show which keys it tries.
class RecordingProvider final : public AssetProvider {
 public:
  void prepare(AppHandle&) override {}
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override {
    asked.emplace_back(key);
    if (key == "/index.html") return std::vector<std::uint8_t>{'<', 'p', '>'};
    return std::nullopt;
  }
  std::vector<StoredAsset> list_assets() const override { return {}; }
  std::vector<ContentDigest> digests_for_page(std::string_view) const override {
    return {{DigestKind::Script, "'sha256-s'"}, {DigestKind::Style, "'sha256-t'"}};
  }
  mutable std::vector<std::string> asked;
};

const MapProvider& fixture() {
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
  EXPECT_EQ(provider.asked, (std::vector<std::string>{"/x/y", "/x/y.html", "/x/y/index.html", "/index.html"}));
  EXPECT_FALSE(served->content_security_policy);
}

TEST(ServeAppRequest, InvalidUtf8BecomesReplacementCharacters) {
  RecordingProvider provider;
  serve_app_request(provider, "/a%FFb", std::nullopt);
  EXPECT_EQ(provider.asked.front(), "/a\xEF\xBF\xBD" "b");
  auto page = serve_app_request(fixture(), "/bad.html", std::nullopt);
  ASSERT_TRUE(page);
  EXPECT_EQ(std::string(page->bytes.begin(), page->bytes.end()), "<p>\xEF\xBF\xBD</p>");
}

TEST(ServeAppRequest, DigestsJoinAConfiguredPolicyOnly) {
  RecordingProvider provider;
  auto served = serve_app_request(provider, "/", std::string("default-src 'self'; script-src 'self'"));
  ASSERT_TRUE(served && served->content_security_policy);
  EXPECT_EQ(*served->content_security_policy, "default-src 'self'; script-src 'self' 'sha256-s'; style-src 'sha256-t'");
}

TEST(ServeAppRequest, NoStartPageIsAnError) {
  MapProvider empty({});
  EXPECT_FALSE(serve_app_request(empty, "/", std::nullopt));
}

TEST(MimeType, ExtensionFirstThenContent) {
  const std::vector<std::uint8_t> html{'<', 'h', 't', 'm', 'l', '>'};
  const std::vector<std::uint8_t> blob{0, 1, 2};
  EXPECT_EQ(mime_type_for("/a/B.WOFF2", blob), "font/woff2");
  EXPECT_EQ(mime_type_for("/settings", html), "text/html");
  EXPECT_EQ(mime_type_for("/.well-known/apple-app-site-association", std::vector<std::uint8_t>{'{', '}'}),
            "application/json");
  EXPECT_EQ(mime_type_for("/_headers", blob), "application/octet-stream");
}

}  // namespace
}  // namespace webview
