// The table compiled into the program, against the folder it was packed from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "config/asset_table/packed_table.hpp"
#include "context/build_context.hpp"
#include "webview/assets.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::vector<std::uint8_t>> source_folder() {
  std::map<std::string, std::vector<std::uint8_t>> files;
  const fs::path root = TV_WEB_DIST;
  // Keys are built the same way as the table's: a leading slash plus the path relative to
  // TV_WEB_DIST, with forward slashes through generic_string on every platform.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only regular files count; folders are not table entries.
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files["/" + entry.path().lexically_relative(root).generic_string()] = {std::istreambuf_iterator<char>(in), {}};
  }
  return files;
}

class EmbeddedTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { context = new webview::GeneratedContext(build_context()); }
  static void TearDownTestSuite() { delete context; }

  const webview::AssetProvider& assets() const { return *context->assets; }

  static webview::GeneratedContext* context;
  // Rebuilt from disk for each test, while the context is shared by the whole suite.
  const std::map<std::string, std::vector<std::uint8_t>> source = source_folder();
};

webview::GeneratedContext* EmbeddedTable::context = nullptr;

TEST_F(EmbeddedTable, HoldsEveryFileOfTheFolderAndNothingElse) {
  std::set<std::string> listed;
  for (const auto& asset : assets().list_assets()) listed.emplace(asset.path);
  std::set<std::string> wanted;
  for (const auto& [key, content] : source) wanted.insert(key);
  // Set equality checks both directions: no file of the folder is missing and the table lists no
  // extra path.
  EXPECT_EQ(listed, wanted);
}

TEST_F(EmbeddedTable, EveryFileUnpacksToItsSource) {
  for (const auto& [key, content] : source) {
    const auto unpacked = assets().find_asset(key);
    ASSERT_TRUE(unpacked) << key;
    EXPECT_EQ(*unpacked, content) << key;
  }
}

TEST_F(EmbeddedTable, EveryPageGetsExactlyTheScriptDigests) {
  std::multiset<std::string> scripts;
  for (const auto& [key, content] : source) {
    if (key.ends_with(".js")) scripts.insert(asset_build::script_digest(content));
  }
  // Guards against a vacuous pass when the folder holds no scripts.
  ASSERT_FALSE(scripts.empty());
  // Each .html page must list only script-kind digests, one per .js file, counted with repeats.
  for (const auto& [key, content] : source) {
    if (!key.ends_with(".html")) continue;
    std::multiset<std::string> got;
    for (const auto& digest : assets().digests_for_page(key)) {
      EXPECT_EQ(digest.kind, webview::DigestKind::Script);
      got.emplace(digest.text);
    }
    EXPECT_EQ(got, scripts) << key;
  }
}

TEST_F(EmbeddedTable, ServiceWorkerDigestIsOneOfTheScriptDigests) {
  const auto sw = assets().find_asset("/sw.js");
  ASSERT_TRUE(sw);
  const std::string digest = asset_build::script_digest(*sw);
  bool listed = false;
  // The service worker is itself a .js file, so its digest must appear among the start page's
  // digests.
  for (const auto& d : assets().digests_for_page("/index.html")) listed = listed || d.text == digest;
  EXPECT_TRUE(listed) << digest;
}

struct Request {
  std::string_view path;
  std::string_view answered_by;
};

// A key containing parentheses, which the request below asks for percent-encoded.
constexpr std::string_view kLayout = "/_next/static/chunks/app/(dashboard)/layout-1412e7b2c271d34b.js";

// These resolve to their own file: the root or an empty path, a trailing slash, a missing
// extension, backslashes, repeated slashes and percent-encoded characters. These fall back to
// /index.html: mismatched case, unknown files, traversal written plainly or encoded, invalid or
// broken escapes, and an encoded NUL.
const Request kRequests[] = {
    {"/", "/index.html"},
    {"", "/index.html"},
    {"/index.html", "/index.html"},
    {"/settings", "/settings.html"},
    {"/settings/", "/settings.html"},
    {"/auth/login", "/auth/login.html"},
    {"/auth\\login", "/auth/login.html"},
    {"//auth///login.html", "/auth/login.html"},
    {"/_next/static/chunks/app/%28dashboard%29/layout-1412e7b2c271d34b.js", kLayout},
    {"/Index.html", "/index.html"},
    {"/_next/static/chunks/0000-0000000000000000.js", "/index.html"},
    {"/404.html", "/404.html"},
    {"/no/such/page", "/index.html"},
    {"/../settings.html", "/index.html"},
    {"/auth/..\\..\\settings.html", "/index.html"},
    {"/%2e%2e/settings.html", "/index.html"},
    {"/%ff%fe.html", "/index.html"},
    {"/settings%", "/index.html"},
    {"/settings%zz", "/index.html"},
    {"/settings.html%00", "/index.html"},
};

TEST_F(EmbeddedTable, RequestsResolveWithTheirFallbacks) {
  for (const auto& request : kRequests) {
    const auto served = webview::serve_app_request(assets(), request.path, std::nullopt);
    ASSERT_TRUE(served) << request.path;
    EXPECT_EQ(served->key, request.answered_by) << request.path;
    // The body must be the source file's bytes for the key that answered, not only the right key
    // name.
    EXPECT_EQ(std::get<std::vector<std::uint8_t>>(served->body), source.at(std::string(request.answered_by))) << request.path;
  }
}

}  // namespace
}  // namespace tessavondri
