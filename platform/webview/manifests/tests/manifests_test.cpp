/*
 * Tests the manifests through manifest_map and the accessors. They check that each default set
 * grants exactly the commands listed in a shared testing table, that the map holds eighteen
 * manifests under their own names, and that command permissions follow the allow-/deny- hyphen
 * naming. They also check the permissions kept out of the defaults, the opener's commandless URL
 * scope, and the order of core's default set. The helpers throw instead of asserting, so a missing
 * set or permission fails the calling test.
 */
#include "webview/manifests.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "webview/testing/default_set_commands.hpp"

namespace webview::manifests {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

const acl::PermissionSet& default_set(const acl::PermissionManifest& manifest) {
  auto it = std::find_if(manifest.sets.begin(), manifest.sets.end(),
                         [](const acl::PermissionSet& s) { return s.identifier == "default"; });
  // Throws because a reference must be returned and there is nothing to refer to.
  if (it == manifest.sets.end()) throw std::runtime_error(std::string(manifest.name) + " has no default set");
  return *it;
}

const acl::Permission* find_permission(const acl::PermissionManifest& manifest, std::string_view id) {
  for (const auto& p : manifest.permissions)
    if (p.identifier == id) return &p;
  return nullptr;
}

// The commands a default set allows, through the permissions it names.
std::vector<std::string> default_commands(const acl::PermissionManifest& manifest) {
  std::vector<std::string> out;
  for (const std::string& name : default_set(manifest).permissions) {
    const acl::Permission* permission = find_permission(manifest, name);
    // A default set naming a permission the manifest lacks fails the test. core's set names other
    // sets, not permissions, so calling this on core would throw here.
    if (!permission) throw std::runtime_error(std::string(manifest.name) + " lacks " + name);
    out.insert(out.end(), permission->allow_commands.begin(), permission->allow_commands.end());
  }
  // Sorting makes the result independent of the order of the command lists. Because
  // ElementsAreArray compares in order, the expected commands must be listed sorted.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Manifests, DefaultSetsAllowExactlyTheGrantedCommands) {
  const auto& map = manifest_map();
  // Only the manifests named in the table are checked, each one looked up by name.
  for (const auto& [name, commands] : testing::default_set_commands()) {
    auto it = map.find(name);
    ASSERT_NE(it, map.end()) << name;
    EXPECT_THAT(default_commands(*it->second), ElementsAreArray(commands)) << name;
  }
}

TEST(Manifests, TheMapHoldsEighteenUnderTheirOwnNames) {
  std::vector<std::string> names;
  for (const auto& [name, manifest] : manifest_map()) {
    EXPECT_EQ(name, manifest->name);
    names.push_back(name);
  }
  // The map iterates in byte order: "core" comes before "core:app" because a prefix sorts first,
  // and "os" before "ota-updater" because 's' precedes 't'.
  EXPECT_THAT(names, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                 "core:resources", "core:tray", "core:webview", "core:window", "dialog", "http",
                                 "opener", "os", "ota-updater", "process", "sharekit", "updater"));
}

TEST(Manifests, PermissionNamesAreTheirCommandWithHyphens) {
  for (const auto& [name, manifest] : manifest_map()) {
    for (const acl::Permission& p : manifest->permissions) {
      // Commandless permissions such as allow-default-urls carry only a scope and have no command
      // name to check.
      if (p.allow_commands.empty() && p.deny_commands.empty()) continue;
      ASSERT_EQ(p.allow_commands.size() + p.deny_commands.size(), 1u) << p.identifier;
      std::string expected(p.allow_commands.empty() ? "deny-" : "allow-");
      // Rebuilds the expected identifier character by character rather than calling the code under
      // test.
      for (char c : p.allow_commands.empty() ? p.deny_commands[0] : p.allow_commands[0]) expected += c == '_' ? '-' : c;
      EXPECT_EQ(p.identifier, expected) << name;
    }
  }
  // A spot check that a deny permission keeps the command's underscore form.
  const acl::Permission* deny = find_permission(http_manifest(), "deny-fetch-read-body");
  ASSERT_NE(deny, nullptr);
  EXPECT_THAT(deny->deny_commands, ElementsAre("fetch_read_body"));
}

TEST(Manifests, CommandsOutsideTheDefaultsStillHaveTheirPermissions) {
  struct Case {
    const acl::PermissionManifest& manifest;
    const char* permission;
  } cases[] = {
      {opener_manifest(), "allow-open-path"},
      {sharekit_manifest(), "allow-share-file"},
      {window_manifest(), "allow-set-title"},
      {webview_manifest(), "allow-print"},
  };
  for (const auto& c : cases) {
    EXPECT_NE(find_permission(c.manifest, c.permission), nullptr) << c.permission;
    const auto& defaults = default_set(c.manifest).permissions;
    // A count of zero means the permission exists but the default set does not grant it.
    EXPECT_EQ(std::count(defaults.begin(), defaults.end(), c.permission), 0) << c.permission;
  }
}

TEST(Manifests, OpenerDefaultCarriesTheDefaultUrlsAsACommandlessScope) {
  EXPECT_THAT(default_set(opener_manifest()).permissions,
              ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
  const acl::Permission* urls = find_permission(opener_manifest(), "allow-default-urls");
  ASSERT_NE(urls, nullptr);
  EXPECT_TRUE(urls->allow_commands.empty());
  EXPECT_TRUE(urls->deny_commands.empty());
  ASSERT_TRUE(urls->scope);
  // The comparison is as JSON arrays, so the patterns must appear in the order of
  // kDefaultUrlPatterns.
  EXPECT_EQ(Json(urls->scope->allow), Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},
                                                        {"url":"https://*"}])"));
  EXPECT_TRUE(urls->scope->deny.empty());
}

TEST(Manifests, CoreDefaultNamesTheModuleDefaultsInOrder) {
  // core grants nothing itself; its default set only names the module sets.
  EXPECT_TRUE(core_manifest().permissions.empty());
  EXPECT_THAT(default_set(core_manifest()).permissions,
              ElementsAre("core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                          "core:tray:default"));
}

}  // namespace
}  // namespace webview::manifests
