/*
 * Builds a permission manifest from a list of commands. Each command yields an allow permission
 * followed by a deny permission, and the manifest gets exactly one set, "default", naming the
 * allow permissions of the commands marked by_default, in list order. For example,
 * {"fetch_read_body", true} yields "allow-fetch-read-body" and "deny-fetch-read-body", and the
 * default set names the first. An empty list gives a manifest with no permissions and an empty
 * default set.
 */
#include "command_manifest.hpp"

#include <algorithm>
#include <string>

namespace webview::manifests {
namespace {

constexpr std::string_view kDefaultSet = "default";

// Only '_' is rewritten; any other character is kept as given.
std::string hyphenated(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

acl::Permission allowing(std::string_view command) {
  acl::Permission permission;
  permission.identifier = "allow-" + hyphenated(command);
  permission.description = "Enables the " + std::string(command) + " command without any pre-configured scope.";
  // The command keeps its underscore form; only the identifier is hyphenated.
  permission.allow_commands = {command};
  return permission;
}

acl::Permission denying(std::string_view command) {
  acl::Permission permission;
  permission.identifier = "deny-" + hyphenated(command);
  permission.description = "Denies the " + std::string(command) + " command without any pre-configured scope.";
  permission.deny_commands = {command};
  return permission;
}

}  // namespace

acl::PermissionManifest command_manifest(std::string_view name, std::span<const CommandSpec> commands) {
  acl::PermissionManifest manifest;
  manifest.name = name;
  acl::PermissionSet defaults{kDefaultSet, "The commands granted when the default set is named.", {}};
  for (const CommandSpec& command : commands) {
    acl::Permission allow = allowing(command.name);
    // The identifier is copied before `allow` is moved into the manifest on the next line; reading
    // it afterwards would see a moved-from string.
    if (command.by_default) defaults.permissions.push_back(allow.identifier);
    manifest.permissions.push_back(std::move(allow));
    manifest.permissions.push_back(denying(command.name));
  }
  // The set is appended even when it stays empty, so sets.front() is always this default set.
  manifest.sets.push_back(std::move(defaults));
  return manifest;
}

}  // namespace webview::manifests
