/*
 * Checks resolve_authority on a fixture of three small manifests, comparing command maps, scope
 * tables and error texts. Helpers build url-only scope lists, command-only permissions and
 * single-window capabilities. They also render each grant as a short string, so whole grant lists
 * compare in order. Every test makes its own Fixture, whose ManifestMap points at that Fixture's
 * members.
 */
#include "webview/resolve_authority.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace webview::acl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each URL becomes a JSON object with a single "url" key, kept in the order given, so expected
// scopes can be written as URL lists.
ScopeLists urls(std::initializer_list<const char*> allow, std::initializer_list<const char*> deny = {}) {
  ScopeLists scope;
  for (const char* u : allow) scope.allow.push_back(Json{{"url", u}});
  for (const char* u : deny) scope.deny.push_back(Json{{"url", u}});
  return scope;
}

// A permission built here has no description and no scope of its own, so it yields a scope id only
// when its entry supplies a scope.
Permission command_permission(const char* id, std::vector<std::string_view> allow,
                              std::vector<std::string_view> deny = {}) {
  return {id, "", std::move(allow), std::move(deny), std::nullopt};
}

// Two small manifests in the shapes the real ones use: a module under "core:"
// and a plug-in with a command-less scope permission and nested sets.
struct Fixture {
  PermissionManifest win{"core:win",
                         {command_permission("allow-size", {"size"}), command_permission("allow-title", {"title"}),
                          command_permission("deny-title", {}, {"title"})},
                         {{"default", "", {"allow-size", "allow-title"}}}};
  // The core manifest has no permissions; its default set holds only a qualified member of another
  // manifest.
  PermissionManifest core{"core", {}, {{"default", "", {"core:win:default"}}}};
  // allow-hosts has no commands and only a scope, so it feeds global_scopes. loop and round name
  // each other, and broken names a permission that does not exist.
  PermissionManifest net{"net",
                         {command_permission("allow-get", {"get"}),
                          command_permission("allow-put", {"put"}),
                          {"allow-hosts", "", {}, {}, urls({"https://a/*"})}},
                         {{"default", "", {"allow-get", "allow-put", "allow-hosts"}},
                          {"all", "", {"default", "core:win:allow-size"}},
                          {"loop", "", {"round"}},
                          {"round", "", {"loop"}},
                          {"broken", "", {"allow-nothing"}}}};
  // Holds addresses of this Fixture's members, so a copy of a Fixture would point at the
  // original's manifests.
  ManifestMap map{{"core:win", &win}, {"core", &core}, {"net", &net}};
};

PermissionEntry entry(const char* id, std::optional<ScopeLists> scope = std::nullopt) {
  // value() throws on a malformed identifier, so a typo fails the test while the entry is being
  // built.
  return {Identifier::parse(id).value(), std::move(scope)};
}

Capability capability(std::string id, std::vector<PermissionEntry> permissions) {
  Capability c;
  c.identifier = std::move(id);
  // Only windows is set; the expectations show the defaults as a local context and no web-view
  // patterns.
  c.windows = {"main"};
  c.permissions = std::move(permissions);
  return c;
}

// A grant as text: scope id, window and web-view patterns, context.
std::string describe(const CommandGrant& g) {
  // Produces e.g. "1 w=main, v= local": the scope id or "-", each pattern followed by a comma,
  // then the context.
  std::string out = g.scope_id ? std::to_string(*g.scope_id) : "-";
  out += " w=";
  for (const auto& p : g.windows) out += p.text() + ",";
  out += " v=";
  for (const auto& p : g.webviews) out += p.text() + ",";
  out += g.context.is_local() ? " local" : " remote " + g.context.remote_url->text();
  return out;
}

std::vector<std::string> grants_of(const CommandMap& map, const std::string& key) {
  std::vector<std::string> out;
  auto it = map.find(key);
  // A command with no entry gives an empty list rather than failing.
  if (it == map.end()) return out;
  for (const auto& g : it->second) out.push_back(describe(g));
  return out;
}

std::vector<std::string> keys(const CommandMap& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

TEST(ResolveAuthority, SetsExpandAndEveryScopedPermissionGetsTheNextId) {
  Fixture f;
  std::vector<CapabilityEntry> list{
      capability("cap", {entry("core:default"), entry("net:allow-get", urls({"https://one/*"})),
                         entry("net:default", urls({"https://two/*"}, {"https://two/private/*"}))})};
  // core:default expands through core:win:default to allow-size and allow-title, both unscoped.
  // net:allow-get takes id 1. net:default then gives allow-get id 2 and allow-put id 3, and its
  // command-less allow-hosts joins net's global scope.
  auto authority = resolve_authority(list, {}, f.map, Platform::Linux);
  ASSERT_TRUE(authority) << authority.error();

  EXPECT_THAT(keys(authority->allowed_commands),
              ElementsAre("plugin:net|get", "plugin:net|put", "plugin:win|size", "plugin:win|title"));
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:win|size"), ElementsAre("- w=main, v= local"));
  // get has two grants: one from the direct entry and one through net:default.
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:net|get"),
              ElementsAre("1 w=main, v= local", "2 w=main, v= local"));
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:net|put"), ElementsAre("3 w=main, v= local"));

  ASSERT_EQ(authority->command_scopes.size(), 3u);
  EXPECT_EQ(authority->command_scopes.at(1), urls({"https://one/*"}));
  EXPECT_EQ(authority->command_scopes.at(2), urls({"https://two/*"}, {"https://two/private/*"}));
  // Ids 2 and 3 hold equal scopes because both come from the one net:default entry and neither
  // permission has a scope of its own.
  EXPECT_EQ(authority->command_scopes.at(3), authority->command_scopes.at(2));
  // The command-less permission's own patterns come first, then the entry's.
  ASSERT_EQ(authority->global_scopes.size(), 1u);
  EXPECT_EQ(authority->global_scopes.at("net"), urls({"https://a/*", "https://two/*"}, {"https://two/private/*"}));
  EXPECT_TRUE(authority->denied_commands.empty());
  // Resolution never sets app_commands_gated.
  EXPECT_FALSE(authority->app_commands_gated);
}

TEST(ResolveAuthority, CapabilitiesResolveInIdentifierOrderWhateverTheListOrder) {
  Fixture f;
  const std::vector<Capability> defined{capability("zeta", {entry("net:allow-get", urls({"z:*"}))})};
  // zeta comes first in the list, by reference, yet alpha sorts first and so takes scope id 1.
  std::vector<CapabilityEntry> list{std::string("zeta"), capability("alpha", {entry("net:allow-get", urls({"a:*"}))})};
  auto authority = resolve_authority(list, defined, f.map, Platform::Windows);
  ASSERT_TRUE(authority) << authority.error();
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:net|get"),
              ElementsAre("1 w=main, v= local", "2 w=main, v= local"));
  EXPECT_EQ(authority->command_scopes.at(1), urls({"a:*"}));
  EXPECT_EQ(authority->command_scopes.at(2), urls({"z:*"}));
}

TEST(ResolveAuthority, GrantsCarryTheCapabilityLabelsAndOneGrantPerContext) {
  Fixture f;
  Capability both = capability("both", {entry("core:win:allow-size")});
  both.windows = {"main", "tool-*"};
  both.webviews = {"panel"};
  both.remote = std::vector<std::string>{"https://app.example/*"};
  Capability remote_only = capability("remote", {entry("net:allow-put")});
  remote_only.local = false;
  remote_only.remote = std::vector<std::string>{"https://other.example/*"};
  std::vector<CapabilityEntry> list{both, remote_only};
  auto authority = resolve_authority(list, {}, f.map, Platform::Linux);
  ASSERT_TRUE(authority) << authority.error();
  // Local comes before remote for the same command, and both grants carry the capability's window
  // and web-view patterns.
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:win|size"),
              ElementsAre("- w=main,tool-*, v=panel, local", "- w=main,tool-*, v=panel, remote https://app.example/*"));
  // With local false and one remote pattern, a single remote grant is left.
  EXPECT_THAT(grants_of(authority->allowed_commands, "plugin:net|put"),
              ElementsAre("- w=main, v= remote https://other.example/*"));
}

TEST(ResolveAuthority, DenyPermissionsFillTheDeniedMap) {
  Fixture f;
  std::vector<CapabilityEntry> list{capability("cap", {entry("core:win:allow-title"), entry("core:win:deny-title")})};
  auto authority = resolve_authority(list, {}, f.map, Platform::Linux);
  ASSERT_TRUE(authority) << authority.error();
  EXPECT_THAT(keys(authority->allowed_commands), ElementsAre("plugin:win|title"));
  // The same command key sits in both maps; the table keeps both.
  EXPECT_THAT(keys(authority->denied_commands), ElementsAre("plugin:win|title"));
}

TEST(ResolveAuthority, ACapabilityForOtherPlatformsGrantsNothing) {
  Fixture f;
  Capability mobile = capability("mobile", {entry("net:allow-get")});
  mobile.platforms = std::vector{Platform::IOS, Platform::Android};
  Capability desktop = capability("desktop", {entry("net:allow-put")});
  desktop.platforms = std::vector{Platform::Windows, Platform::Linux};
  std::vector<CapabilityEntry> list{mobile, desktop};
  // On Linux only desktop applies, so only put is granted.
  auto authority = resolve_authority(list, {}, f.map, Platform::Linux);
  ASSERT_TRUE(authority) << authority.error();
  EXPECT_THAT(keys(authority->allowed_commands), ElementsAre("plugin:net|put"));
}

TEST(ResolveAuthority, BrokenInputsAreErrorsNamingTheirCause) {
  Fixture f;
  Capability bad_window = capability("bad-window", {entry("net:allow-get")});
  // An empty window glob fails to compile, which add reports before expanding any permission.
  bad_window.windows = {""};
  struct Case {
    const char* what;
    std::vector<CapabilityEntry> list;
    std::vector<Capability> defined;
    const char* error;
  } cases[] = {
      {"unknown manifest", {capability("c", {entry("nope:default")})}, {}, "names the unknown manifest nope"},
      {"unknown permission", {capability("c", {entry("net:allow-delete")})}, {}, "net:allow-delete is not defined"},
      {"unknown set member", {capability("c", {entry("net:broken")})}, {}, "net:allow-nothing is not defined"},
      {"set cycle", {capability("c", {entry("net:loop")})}, {}, "contains itself"},
      {"undefined reference", {std::string("elsewhere")}, {}, "capability elsewhere is referenced but not defined"},
      {"listed twice",
       {std::string("dup"), capability("dup", {})},
       {capability("dup", {})},
       "capability dup is listed twice"},
      {"bad window pattern", {bad_window}, {}, "capability bad-window: empty glob pattern"},
  };
  // Each case resolves afresh against the shared fixture. The unknown-set-member case resolves an
  // unqualified member under its set's manifest. The bad-window error is the pattern's own message
  // prefixed with the capability name.
  for (const auto& c : cases) {
    auto authority = resolve_authority(c.list, c.defined, f.map, Platform::Linux);
    ASSERT_FALSE(authority) << c.what;
    EXPECT_THAT(authority.error(), HasSubstr(c.error)) << c.what;
  }
}

TEST(ResolveAuthority, ASetMayNameItsOwnSetsAndOtherManifests) {
  Fixture f;
  std::vector<CapabilityEntry> list{capability("cap", {entry("net:all")})};
  auto authority = resolve_authority(list, {}, f.map, Platform::Linux);
  ASSERT_TRUE(authority) << authority.error();
  // net:all reaches net:default and core:win:allow-size. With no entry scope, no command gets a
  // scope id, and net's global scope is just the pattern allow-hosts holds itself.
  EXPECT_THAT(keys(authority->allowed_commands), ElementsAre("plugin:net|get", "plugin:net|put", "plugin:win|size"));
  EXPECT_EQ(authority->global_scopes.at("net"), urls({"https://a/*"}));
}

}  // namespace
}  // namespace webview::acl
