/*
 * Checks a plugin's commands against its permission manifest in both directions. Every command the
 * plugin answers must be allowed by some permission; unless the manifest name carries the "core:"
 * prefix, every command any permission allows or denies must also be answered by the plugin.
 */
#include <set>

#include "webview/plugin.hpp"

namespace webview {
namespace {

// The capabilities resolve against a built-in module's whole manifest; this
// build answers only part of each module.
constexpr std::string_view kModuleManifestPrefix = "core:";

}  // namespace

std::expected<void, std::string> check_manifest(const Plugin& plugin) {
  // A plugin without a manifest passes.
  if (!plugin.manifest) return {};
  const acl::PermissionManifest& manifest = *plugin.manifest;
  std::set<std::string_view, std::less<>> allowed;
  std::set<std::string_view, std::less<>> named;
  for (const acl::Permission& permission : manifest.permissions) {
    allowed.insert(permission.allow_commands.begin(), permission.allow_commands.end());
    named.insert(permission.allow_commands.begin(), permission.allow_commands.end());
    // named also takes denied commands: a plugin answering only "open" whose manifest allows
    // "open" and denies "close" fails the second check.
    named.insert(permission.deny_commands.begin(), permission.deny_commands.end());
  }
  for (const auto& [command, handler] : plugin.commands)
    if (!allowed.contains(command))
      return std::unexpected("plugin " + plugin.name + " answers " + command + ", for which its manifest " +
                             std::string(manifest.name) + " has no permission");
  if (manifest.name.starts_with(kModuleManifestPrefix)) return {};
  for (std::string_view command : named)
    if (!plugin.commands.contains(command))
      return std::unexpected("the manifest " + std::string(manifest.name) + " names " + std::string(command) +
                             ", which plugin " + plugin.name + " does not answer");
  return {};
}

}  // namespace webview
