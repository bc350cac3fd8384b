/*
 * Answers a page's questions about the running app: the package version and name, the configured
 * identifier, the installer kind, and this framework's own release. Each command is a plain
 * function wrapped by `answered`, so its Json value or error text goes straight back to the
 * caller. The plug-in is named "app" and carries the app manifest.
 */
#include "module_plugins.hpp"
#include "webview/bundle_type.hpp"
#include "webview/config.hpp"
#include "webview/context.hpp"
#include "webview/manifests.hpp"

namespace webview::modules {
namespace {

// This framework's own release, which toolkit_version reports.
constexpr std::string_view kToolkitVersion = "1.0.0";

// Returns the whole version string, prerelease included, so "2.3.4-beta.1" comes back unchanged.
Answer version(const Invocation& inv) { return inv.app.package_info().version.to_string(); }
Answer name(const Invocation& inv) { return inv.app.package_info().name; }
Answer identifier(const Invocation& inv) { return inv.app.config().identifier; }
Answer bundle_type(const Invocation&) { return std::string(webview::bundle_type()); }
Answer toolkit_version(const Invocation&) { return std::string(kToolkitVersion); }

}  // namespace

Plugin app_module() {
  Plugin plugin;
  plugin.name = "app";
  plugin.manifest = &manifests::app_manifest();
  plugin.commands["bundle_type"] = answered(bundle_type);
  plugin.commands["identifier"] = answered(identifier);
  plugin.commands["name"] = answered(name);
  plugin.commands["toolkit_version"] = answered(toolkit_version);
  plugin.commands["version"] = answered(version);
  return plugin;
}

}  // namespace webview::modules
