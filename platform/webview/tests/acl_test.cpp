/*
 * Tests the ACL pieces: glob Patterns, permission Identifiers, command access resolution and scope
 * admission.
 */
#include <gtest/gtest.h>

#include "webview/acl.hpp"

namespace webview::acl {
namespace {

TEST(Pattern, GlobIsCaseSensitiveAndStarCrossesSlashes) {
  struct Case {
    const char* glob;
    const char* text;
    bool matches;
  } cases[] = {
      {"main", "main", true},     {"main", "Main", false},  {"main", "main2", false},
      {"ma*", "main/sub", true},  {"https://*", "https://a.b/c?d", true},
      {"http://*", "https://a", false}, {"w?n", "win", true},
  };
  // '*' crosses '/' ("ma*" matches "main/sub"), '?' matches one character, and matching is
  // case-sensitive and covers the whole text.
  for (const auto& c : cases) EXPECT_EQ(Pattern::compile(c.glob)->matches(c.text), c.matches) << c.glob << " " << c.text;
  // An empty glob does not compile.
  EXPECT_FALSE(Pattern::compile(""));
}

TEST(Identifier, SplitsAtTheLastColonAndRejectsBadForms) {
  auto id = Identifier::parse("core:window:default");
  ASSERT_TRUE(id);
  // "core:window:default" splits at its last colon into the manifest "core:window" and the
  // permission "default".
  EXPECT_EQ(id->manifest(), "core:window");
  EXPECT_EQ(id->permission(), "default");
  // Refused forms include empty sides, an uppercase letter, a doubled colon, an underscore, and a
  // hyphen at either end of a name. A hyphen inside a name, as in "ota-updater", is accepted.
  for (const char* bad : {"", "core", ":default", "core:", "Core:default", "core::default", "http:allow_fetch",
                          "http:-x", "http:x-"})
    EXPECT_FALSE(Identifier::parse(bad)) << bad;
  EXPECT_TRUE(Identifier::parse("ota-updater:default"));
}

TEST(Access, DeniedBeatsAllowedAndLocalGrantsIgnoreRemotePages) {
  CommandAuthority authority;
  CommandGrant grant;
  grant.windows.push_back(*Pattern::compile("main"));
  authority.allowed_commands["plugin:a|b"] = {grant};
  EXPECT_TRUE(resolve_command_access(authority, "plugin:a|b", "main", "", Origin::local()));
  // A window grant admits local pages only; a remote origin is refused even for "main".
  EXPECT_FALSE(resolve_command_access(authority, "plugin:a|b", "main", "", Origin::remote("https://x/")));

  CommandGrant by_webview;
  by_webview.webviews.push_back(*Pattern::compile("panel-*"));
  authority.allowed_commands["plugin:a|c"] = {by_webview};
  // A grant may match by webview label alone, so window "other" still passes for webview
  // "panel-1".
  EXPECT_TRUE(resolve_command_access(authority, "plugin:a|c", "other", "panel-1", Origin::local()));

  authority.denied_commands["plugin:a|b"] = {grant};
  // A deny entry for the same command overrides the allow entry that admitted it above.
  EXPECT_FALSE(resolve_command_access(authority, "plugin:a|b", "main", "", Origin::local()));
}

// Scope matcher passed to scopes_admit: an entry matches when it is an object whose string "url"
// glob matches the text.
bool url_glob(const Json& value, std::string_view text) {
  return value.is_object() && value.contains("url") && value["url"].is_string() &&
         Pattern::compile(value["url"].get<std::string>())->matches(text);
}

TEST(Access, ScopesAdmitByAnyAllowUnlessAnyDeny) {
  ScopeLists command{{Json{{"url", "sgnl:*"}}}, {}};
  ScopeLists global{{Json{{"url", "https://*"}}}, {Json{{"url", "https://blocked.example/*"}}}};
  CommandScopes scopes{{&command}, &global};
  EXPECT_TRUE(scopes_admit(scopes, "sgnl://x", url_glob));
  EXPECT_TRUE(scopes_admit(scopes, "https://ok.example/", url_glob));
  EXPECT_FALSE(scopes_admit(scopes, "https://blocked.example/a", url_glob));
  EXPECT_FALSE(scopes_admit(scopes, "file:///etc/passwd", url_glob));
}

}  // namespace
}  // namespace webview::acl
