// The real build step packed a folder of odd file names into this program;
// each file is served under its own name.
#include <gtest/gtest.h>

#include <cstdio>

#include "context/asset_table.hpp"
#include "context/embedded_assets.hpp"
#include "odd_names.hpp"

namespace tessavondri {
namespace {

// How a web view asks for the file: everything but unreserved characters and
// the separators percent-encoded.
std::string url_path(std::string_view name) {
  std::string path = "/";
  for (const unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      path += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      path += escape;
    }
  }
  return path;
}

TEST(OddFileNames, EveryNameIsPackedAndServedUnderItself) {
  const EmbeddedAssets embedded = embedded_assets();
  const AssetTable table(embedded.files, embedded.script_digests, {embedded.files.hash_key, {}, {}});
  EXPECT_EQ(table.list_assets().size(), std::size(testing::kOddNames));
  for (std::string_view name : testing::kOddNames) {
    SCOPED_TRACE(std::string(name));
    const std::string key = "/" + std::string(name);
    const std::string content = testing::odd_content(name);
    const auto served = webview::serve_app_request(table, url_path(name), std::nullopt);
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(served->key, key);
    const auto& bytes = std::get<std::vector<std::uint8_t>>(served->body);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), content);
  }
}

}  // namespace
}  // namespace tessavondri
