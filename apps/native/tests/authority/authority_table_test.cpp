/*
 * Checks the compiled command authority: its keys, the shape of every grant, the contents of its
 * scopes, and that it equals what resolving the capabilities gives now. kGranted derives the
 * expected keys from each manifest's default set. authority_json turns two tables into JSON that
 * compares field by field. The last test resolves access against the table directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "authority_json.hpp"
#include "config/authority/command_authority.hpp"
#include "config/authority/share_capability.hpp"
#include "config/capabilities.hpp"
#include "webview/manifests.hpp"
#include "webview/resolve_authority.hpp"
#include "webview/testing/default_set_commands.hpp"

namespace tessavondri {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using webview::Json;

// The granted commands by plug-in, as the web app relies on them: the default
// set of each manifest, under its plug-in's name.
const std::map<std::string, std::vector<std::string>> kGranted = [] {
  // A "core:" prefix is dropped, so the default set under "core:app" gives keys beginning with
  // "plugin:app|".
  std::map<std::string, std::vector<std::string>> granted;
  for (const auto& [manifest, commands] : webview::testing::default_set_commands())
    granted[manifest.starts_with("core:") ? manifest.substr(5) : manifest] = commands;
  return granted;
}();

Json url_list(std::initializer_list<const char*> patterns) {
  Json out = Json::array();
  for (const char* p : patterns) out.push_back({{"url", p}});
  return out;
}

// The allow list shared by the four http command scopes, ids 2 to 5.
const Json kHttpPatterns = url_list({"http://*", "https://*", "http://*:*", "https://*:*"});

class AuthorityTable : public ::testing::Test {
 protected:
  webview::acl::CommandAuthority authority = build_command_authority();
};

TEST_F(AuthorityTable, HoldsTheGrantedKeysInByteOrder) {
  std::vector<std::string> expected;
  for (const auto& [plugin, commands] : kGranted)
    for (const auto& command : commands) expected.push_back("plugin:" + plugin + "|" + command);
  std::sort(expected.begin(), expected.end());
  // The 109 keys carry 111 grants because open_url and process restart each hold two, matching the
  // exceptions in the next test.
  ASSERT_EQ(expected.size(), 109u);

  std::vector<std::string> keys;
  std::size_t grants = 0;
  for (const auto& [key, list] : authority.allowed_commands) {
    keys.push_back(key);
    grants += list.size();
  }
  EXPECT_THAT(keys, ElementsAreArray(expected));
  EXPECT_EQ(grants, 111u);
  // at gives a key's index in the table's order. The two checks pin byte order: "op" sorts before
  // "ot", and "ota-" before "path".
  const auto at = [&](std::string_view key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
  EXPECT_LT(at("plugin:opener|reveal_item_in_dir"), at("plugin:ota-updater|apply_update"));
  EXPECT_LT(at("plugin:ota-updater|set_channel"), at("plugin:path|basename"));
  EXPECT_TRUE(authority.denied_commands.empty());
  EXPECT_FALSE(authority.app_commands_gated);
}

TEST_F(AuthorityTable, EveryGrantIsForTheMainWindowsOwnPagesWithScopesWhereTheEntriesGaveThem) {
  // The expected grant for almost every key: main window only, no webview patterns, no scope and
  // local pages.
  const Json plain = {{"scope", nullptr}, {"windows", {"main"}}, {"webviews", Json::array()}, {"remote", nullptr}};
  const auto scoped = [&](int id) {
    Json grant = plain;
    grant["scope"] = id;
    return grant;
  };
  // open_url has a plain grant plus one tied to scope 1, and restart has two identical plain
  // grants.
  const std::map<std::string, Json> exceptions = {
      {"plugin:http|fetch", Json::array({scoped(2)})},
      {"plugin:http|fetch_cancel", Json::array({scoped(3)})},
      {"plugin:http|fetch_read_body", Json::array({scoped(4)})},
      {"plugin:http|fetch_send", Json::array({scoped(5)})},
      {"plugin:opener|open_url", Json::array({plain, scoped(1)})},
      {"plugin:process|restart", Json::array({plain, plain})},
  };
  for (const auto& [key, grants] : authority.allowed_commands) {
    auto it = exceptions.find(key);
    EXPECT_EQ(testing::grants_json(grants), it == exceptions.end() ? Json::array({plain}) : it->second) << key;
  }
}

TEST_F(AuthorityTable, ScopesCarryTheCapabilitysPatternsAndTheOpenersDefaults) {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, scope] : authority.command_scopes) {
    ids.push_back(id);
    EXPECT_TRUE(scope.deny.empty()) << id;
  }
  // Scope ids run from 1 to 5 with none skipped, and no scope has a deny list.
  EXPECT_THAT(ids, ElementsAre(1u, 2u, 3u, 4u, 5u));
  EXPECT_EQ(Json(authority.command_scopes.at(1).allow),
            url_list({"sms:*", "sgnl:*", "slack:*", "claude:*", "claude-cli:*", "codex:*"}));
  for (std::uint64_t id : {2u, 3u, 4u, 5u}) EXPECT_EQ(Json(authority.command_scopes.at(id).allow), kHttpPatterns) << id;

  // opener is the only plug-in with a global scope.
  ASSERT_EQ(authority.global_scopes.size(), 1u);
  const auto& opener = authority.global_scopes.at("opener");
  EXPECT_EQ(Json(opener.allow), url_list({"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

TEST_F(AuthorityTable, EachCommandScopeBelongsToExactlyOneGrant) {
  std::map<std::uint64_t, int> holders;
  for (const auto& [key, grants] : authority.allowed_commands)
    for (const auto& grant : grants)
      if (grant.scope_id) ++holders[*grant.scope_id];
  // Each scope id must be held by exactly one grant, and the size check catches a grant that names
  // an id missing from command_scopes.
  for (const auto& [id, scope] : authority.command_scopes) EXPECT_EQ(holders[id], 1) << id;
  EXPECT_EQ(holders.size(), authority.command_scopes.size());
}

TEST_F(AuthorityTable, TheCompiledTableIsTheCapabilitiesResolvedNow) {
  const auto capabilities = build_capabilities();
  const webview::acl::Capability referenced[] = {share_capability()};
  // Resolves the capabilities for Windows with the share capability referenced. Any change to
  // either that the compiled table does not reflect fails here, and the JSON comparison shows
  // which field differs.
  auto resolved = webview::acl::resolve_authority(capabilities, referenced, webview::manifests::manifest_map(),
                                                  webview::acl::Platform::Windows);
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(testing::authority_json(authority), testing::authority_json(*resolved));
}

TEST_F(AuthorityTable, BothGrantsOfOpenUrlApplyAndEitherGrantOfRestartSuffices) {
  const auto main_page = webview::Origin::local();
  // Both open_url grants apply to the main window's local page, and scopes_for gathers scope 1
  // together with the opener's global scope.
  auto open_url = webview::acl::resolve_command_access(authority, "plugin:opener|open_url", "main", "main", main_page);
  ASSERT_TRUE(open_url);
  ASSERT_EQ(open_url->size(), 2u);
  const auto scopes = webview::acl::scopes_for(authority, "opener", *open_url);
  ASSERT_EQ(scopes.command.size(), 1u);
  EXPECT_EQ(scopes.command[0], &authority.command_scopes.at(1));
  EXPECT_EQ(scopes.global, &authority.global_scopes.at("opener"));

  // kept 0 erases the second restart grant and kept 1 erases the first; access must still resolve
  // with either one left.
  for (std::size_t kept = 0; kept < 2; ++kept) {
    auto one = authority;
    auto& grants = one.allowed_commands.at("plugin:process|restart");
    grants.erase(grants.begin() + static_cast<std::ptrdiff_t>(1 - kept));
    EXPECT_TRUE(webview::acl::resolve_command_access(one, "plugin:process|restart", "main", "main", main_page));
  }
}

}  // namespace
}  // namespace tessavondri
