/*
 * Checks build_capabilities() against a fixed expectation: the share capability named by
 * reference, then an inline desktop.external capability. Its permissions are compared entry by
 * entry with kDesktopExternal.
 */
#include "config/capabilities.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tessavondri {
namespace {

using webview::acl::Capability;
using webview::acl::Platform;

struct Grant {
  std::string_view identifier;
  std::vector<std::string_view> allowed_urls;  // empty: no scope
};

// Order matters: the test compares permission i with entry i, and the table holds nine grants.
const Grant kDesktopExternal[] = {
    {"core:default", {}},
    {"ota-updater:default", {}},
    {"opener:default", {}},
    {"opener:allow-open-url", {"sms:*", "sgnl:*", "slack:*", "claude:*", "claude-cli:*", "codex:*"}},
    {"dialog:default", {}},
    {"updater:default", {}},
    {"process:default", {}},
    {"process:allow-restart", {}},
    {"http:default", {"http://*", "https://*", "http://*:*", "https://*:*"}},
};

TEST(Capabilities, ShareReferenceThenDesktopExternal) {
  const auto list = build_capabilities();
  ASSERT_EQ(list.size(), 2u);
  // The first element holds a plain string that names a capability, not an inline Capability.
  ASSERT_TRUE(std::holds_alternative<std::string>(list[0]));
  EXPECT_EQ(std::get<std::string>(list[0]), "share");
  ASSERT_TRUE(std::holds_alternative<Capability>(list[1]));

  const Capability& c = std::get<Capability>(list[1]);
  EXPECT_EQ(c.identifier, "desktop.external");
  EXPECT_EQ(c.description, "enables the desktop app permissions for external hosting");
  EXPECT_FALSE(c.remote);
  EXPECT_TRUE(c.local);
  EXPECT_EQ(c.windows, std::vector<std::string>{"main"});
  EXPECT_TRUE(c.webviews.empty());
  // Only desktop platforms are listed.
  EXPECT_EQ(c.platforms, (std::vector{Platform::MacOS, Platform::Windows, Platform::Linux}));
}

TEST(Capabilities, NinePermissionsInOrderWithUrlScopes) {
  const auto list = build_capabilities();
  const auto& permissions = std::get<Capability>(list[1]).permissions;
  ASSERT_EQ(permissions.size(), std::size(kDesktopExternal));
  for (std::size_t i = 0; i < permissions.size(); ++i) {
    const Grant& want = kDesktopExternal[i];
    const auto& got = permissions[i];
    EXPECT_EQ(got.identifier.text(), want.identifier);
    // rfind splits at the last colon, so opener:allow-open-url gives manifest opener and
    // permission allow-open-url.
    const auto colon = want.identifier.rfind(':');
    EXPECT_EQ(got.identifier.manifest(), want.identifier.substr(0, colon));
    EXPECT_EQ(got.identifier.permission(), want.identifier.substr(colon + 1));
    if (want.allowed_urls.empty()) {
      EXPECT_FALSE(got.scope) << want.identifier;
      continue;
    }
    ASSERT_TRUE(got.scope) << want.identifier;
    // Each URL becomes its own allow entry of the form {"url": pattern}, in the listed order, and
    // nothing is denied.
    EXPECT_TRUE(got.scope->deny.empty());
    ASSERT_EQ(got.scope->allow.size(), want.allowed_urls.size());
    for (std::size_t k = 0; k < want.allowed_urls.size(); ++k) {
      EXPECT_EQ(got.scope->allow[k], (webview::Json{{"url", want.allowed_urls[k]}})) << want.identifier;
    }
  }
}

}  // namespace
}  // namespace tessavondri
