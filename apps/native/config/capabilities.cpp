/*
 * Builds the security capability list: a reference to "share", then desktop.external defined
 * inline. desktop.external gives the main window's local pages the default sets of several
 * plug-ins, plus URL-scoped permissions for the opener and HTTP plug-ins, on macOS, Windows and
 * Linux. Each identifier is parsed through built_in, so a malformed one throws while the list is
 * built.
 */
#include "config/capabilities.hpp"

#include <initializer_list>
#include <optional>
#include <string_view>

#include "config/built_in.hpp"

namespace tessavondri {
namespace {

using webview::acl::Capability;
using webview::acl::PermissionEntry;
using webview::acl::ScopeLists;

PermissionEntry permission(std::string_view identifier, std::optional<ScopeLists> scope = std::nullopt) {
  // The scope stays empty unless one is given, as for every default set here.
  return {built_in(webview::acl::Identifier::parse(identifier), "permission identifier"), std::move(scope)};
}

// Allow-only scope of the opener and HTTP plug-ins: one {"url": pattern} object per pattern.
ScopeLists url_scope(std::initializer_list<std::string_view> patterns) {
  ScopeLists scope;
  for (const std::string_view pattern : patterns) {
    webview::Json value = webview::Json::object();
    // For example, url_scope({"sms:*"}) gives allow = [{"url": "sms:*"}] and an empty deny list.
    value["url"] = std::string(pattern);
    scope.allow.push_back(std::move(value));
  }
  return scope;
}

Capability desktop_external() {
  Capability capability;
  capability.identifier = "desktop.external";
  capability.description = "enables the desktop app permissions for external hosting";
  capability.local = true;
  capability.windows = {"main"};
  capability.permissions.push_back(permission("core:default"));
  capability.permissions.push_back(permission("ota-updater:default"));
  capability.permissions.push_back(permission("opener:default"));
  // The URL schemes of the messaging and agent apps that share targets open.
  capability.permissions.push_back(permission(
      "opener:allow-open-url", url_scope({"sms:*", "sgnl:*", "slack:*", "claude:*", "claude-cli:*", "codex:*"})));
  capability.permissions.push_back(permission("dialog:default"));
  capability.permissions.push_back(permission("updater:default"));
  capability.permissions.push_back(permission("process:default"));
  capability.permissions.push_back(permission("process:allow-restart"));
  capability.permissions.push_back(
      permission("http:default", url_scope({"http://*", "https://*", "http://*:*", "https://*:*"})));
  capability.platforms = std::vector{webview::acl::Platform::MacOS, webview::acl::Platform::Windows,
                                     webview::acl::Platform::Linux};
  return capability;
}

}  // namespace

std::vector<webview::acl::CapabilityEntry> build_capabilities() {
  std::vector<webview::acl::CapabilityEntry> capabilities;
  // The entry built from a string is the reference "share", and share_capability defines what it
  // names.
  capabilities.emplace_back(std::string("share"));
  capabilities.emplace_back(desktop_external());
  return capabilities;
}

}  // namespace tessavondri
