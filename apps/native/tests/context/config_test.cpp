/*
 * Checks the generated build context against the app's expected configuration: plugin settings,
 * the top-level record, build paths, the main window, product info, the window icon and page
 * scripts. The Context fixture builds the context once per suite with build_context() and shares
 * it through a static pointer. keys_of lists an object's keys in iteration order, and
 * base64_decode undoes Base64 with OpenSSL.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/window_icon.hpp"
#include "context/build_context.hpp"
#include "webview/api_scripts.hpp"

namespace tessavondri {
namespace {

using webview::Json;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

std::string base64_decode(std::string_view text) {
  // EVP_DecodeBlock writes 3 bytes for every 4 input characters, so this sizes the output exactly.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // A negative result means the input was not valid Base64; the empty string stands for that
  // failure.
  if (n < 0) return {};
  // EVP_DecodeBlock also emits padding as zero bytes: a final group ending in "==" gives 3 bytes
  // of which only 1 is real, so 2 or 1 bytes are trimmed.
  out.resize(static_cast<std::size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  return out;
}

class Context : public ::testing::Test {
 protected:
  // Built once for the whole suite and deleted in TearDownTestSuite; the tests only read it.
  static void SetUpTestSuite() { context = new webview::GeneratedContext(build_context()); }
  static void TearDownTestSuite() { delete context; }
  static webview::GeneratedContext* context;
};

webview::GeneratedContext* Context::context = nullptr;

TEST_F(Context, PluginSettingsSerialiseInKeyOrder) {
  const webview::PluginConfig& plugins = context->config.plugins;
  const Json* ota = plugins.lookup("ota-updater");
  const Json* updater = plugins.lookup("updater");
  ASSERT_TRUE(ota && ota->is_object());
  ASSERT_TRUE(updater && updater->is_object());
  EXPECT_EQ(plugins.lookup("os"), nullptr);
  EXPECT_EQ(plugins.entries.size(), 2u);

  // The expected keys are alphabetical, so these objects iterate and serialise in sorted key
  // order, as the dump prefix below also shows.
  EXPECT_EQ(keys_of(*ota), (std::vector<std::string>{"appSlug", "cdnHost", "channel", "orgSlug", "pubkey"}));
  EXPECT_EQ(keys_of(*updater), (std::vector<std::string>{"endpoints", "pubkey"}));
  EXPECT_TRUE(ota->dump().starts_with(R"({"appSlug":"tessavondri","cdnHost":)"));
}

TEST_F(Context, OverTheAirSettings) {
  const Json& ota = *context->config.plugins.lookup("ota-updater");
  EXPECT_EQ(ota["appSlug"], "tessavondri");
  EXPECT_EQ(ota["orgSlug"], "tessavondri");
  EXPECT_EQ(ota["channel"], "main.windows.1.4.1");
  EXPECT_EQ(ota["cdnHost"], std::string(kDownloadHost));
  // The over-the-air plugin and the updater must carry the same pubkey text.
  EXPECT_EQ(ota["pubkey"], (*context->config.plugins.lookup("updater"))["pubkey"]);
}

TEST_F(Context, UpdateEndpointKeepsItsTokens) {
  const Json& endpoints = (*context->config.plugins.lookup("updater"))["endpoints"];
  ASSERT_TRUE(endpoints.is_array());
  ASSERT_EQ(endpoints.size(), 1u);
  // The {{...}} placeholders stay literal in the configuration, and the whole text must still
  // parse as a URL.
  EXPECT_EQ(endpoints[0], "https://" + std::string(kDownloadHost) + "/update/{{target}}-{{arch}}/{{current_version}}");
  EXPECT_TRUE(webview::Url::parse(endpoints[0].get<std::string>()));
}

// The key text is the Base64 of a whole minisign public-key file.
TEST_F(Context, UpdateKeyIsAMinisignPublicKeyFile) {
  const std::string text = (*context->config.plugins.lookup("updater"))["pubkey"];
  // 152 characters are 38 groups of four, which decode to at most 114 bytes.
  EXPECT_EQ(text.size(), 152u);
  const std::string file = base64_decode(text);
  ASSERT_TRUE(file.starts_with("untrusted comment: ")) << file;
  const auto line_end = file.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  // The key line runs from just after the first newline up to the next one; if there is no second
  // newline, find returns npos and substr takes the rest of the text.
  const std::string key_line = file.substr(line_end + 1, file.find('\n', line_end + 1) - line_end - 1);
  const std::string key = base64_decode(key_line);
  ASSERT_EQ(key.size(), 42u);  // "Ed", 8-byte key id, 32-byte Ed25519 key
  EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST_F(Context, TopLevelRecord) {
  const webview::Config& config = context->config;
  EXPECT_EQ(config.product_name, "Tessavondri");
  EXPECT_EQ(config.version, "1.4.1");
  EXPECT_EQ(config.identifier, "com.tessavondri.app");
  // Fields the app leaves unset must stay empty optionals, including the content security policy.
  EXPECT_FALSE(config.schema);
  EXPECT_FALSE(config.main_binary_name);
  EXPECT_FALSE(config.app.security.csp);
  EXPECT_EQ(config.bundle.icon,
            (std::vector<std::string>{"icons/32x32.png", "icons/64x64.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
  for (const auto& icon : config.bundle.icon) {
    // Each bundle icon must exist as a regular file relative to the configuration folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TV_CONFIG_DIR) / icon)) << icon;
  }
}

TEST_F(Context, BuildSettings) {
  const webview::BuildConfig& build = context->config.build;
  ASSERT_TRUE(build.dev_url);
  EXPECT_EQ(build.dev_url->host, "127.0.0.1");
  EXPECT_EQ(build.dev_url->port, 3000);
  EXPECT_EQ(build.dev_url->path, "/");
  ASSERT_TRUE(build.frontend_dist);
  EXPECT_TRUE(std::filesystem::path(*build.frontend_dist).is_relative());
  // equivalent compares the files the paths resolve to, so frontend_dist joined to TV_CONFIG_DIR
  // must reach the same folder as TV_WEB_DIST, however either path is spelled.
  EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(TV_CONFIG_DIR) / *build.frontend_dist, TV_WEB_DIST));
}

TEST_F(Context, MainWindow) {
  ASSERT_EQ(context->config.app.windows.size(), 1u);
  const webview::WindowConfig& w = context->config.app.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tessavondri");
  EXPECT_EQ(w.width, 1920.0);
  EXPECT_EQ(w.height, 1080.0);
  EXPECT_EQ(w.min_width, 800.0);
  EXPECT_EQ(w.min_height, 600.0);
  EXPECT_TRUE(w.center);
  // Nothing else moves off the framework's defaults.
  EXPECT_FALSE(w.x || w.y || w.max_width || w.max_height || w.user_agent || w.proxy_url || w.theme);
  EXPECT_TRUE(w.create && w.resizable && w.maximizable && w.minimizable && w.closable && w.decorations);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.transparent || w.use_https_scheme);
}

TEST_F(Context, ProductInfo) {
  const webview::ProductInfo& info = context->product_info;
  EXPECT_EQ(info.name, "Tessavondri");
  EXPECT_EQ(info.version, (webview::SemVer{1, 4, 1, "", ""}));
  EXPECT_EQ(info.authors, "Tessavondri");
  EXPECT_EQ(info.package_name, "Tessavondri");
  EXPECT_EQ(info.description, kTagline);
}

TEST_F(Context, WindowIconIsTheDecodedProgramIcon) {
  const webview::RgbaImage& icon = context->window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 × 32 pixels at 4 bytes each is 4096 bytes.
  ASSERT_EQ(icon.pixels.size(), 4096u);
  EXPECT_EQ(icon.pixels.data(), window_icon_pixels().data());  // borrowed, not copied
  EXPECT_EQ((std::array{icon.pixels[0], icon.pixels[1], icon.pixels[2], icon.pixels[3]}),
            (std::array<std::uint8_t, 4>{237, 124, 33, 255}));
  // Bytes 3, 7, 11 and so on are the alpha of each RGBA pixel, and all must be 255, fully opaque.
  for (std::size_t alpha = 3; alpha < icon.pixels.size(); alpha += 4) ASSERT_EQ(icon.pixels[alpha], 255) << alpha;
}

TEST_F(Context, CarriesTheFrameworkPageScripts) {
  EXPECT_EQ(context->global_api_scripts, webview::global_api_scripts());
  EXPECT_EQ(context->global_api_scripts.size(), 8u);
}

}  // namespace
}  // namespace tessavondri
