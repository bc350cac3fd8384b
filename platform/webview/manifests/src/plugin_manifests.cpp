/*
 * Builds the plug-in manifests, almost all through command_manifest, so each command gets allow
 * and deny permissions and a default set. The opener manifest additionally carries a permission
 * with no commands: its URL scope is appended to the opener's default set. Some commands of opener
 * and sharekit keep their permissions but are left out of their defaults.
 */
#include "command_manifest.hpp"
#include "webview/manifests.hpp"

namespace webview::manifests {
namespace {

constexpr CommandSpec kDialog[] = {
    {"ask", true}, {"confirm", true}, {"message", true}, {"open", true}, {"save", true},
};

constexpr CommandSpec kHttp[] = {
    {"fetch", true},
    {"fetch_cancel", true},
    {"fetch_read_body", true},
    {"fetch_send", true},
};

// Opening a local file with its program is never granted by default.
constexpr CommandSpec kOpener[] = {{"open_url", true}, {"open_path", false}, {"reveal_item_in_dir", true}};

constexpr CommandSpec kOs[] = {
    {"arch", true},   {"exe_extension", true}, {"family", true},   {"hostname", true},
    {"locale", true}, {"os_type", true},       {"platform", true}, {"version", true},
};

constexpr CommandSpec kOtaUpdater[] = {{"apply_update", true}, {"check_for_updates", true}, {"set_channel", true}};

constexpr CommandSpec kProcess[] = {{"exit", true}, {"restart", true}};

// Sharing a file hands a local path to another program; only text by default.
constexpr CommandSpec kSharekit[] = {{"share_file", false}, {"share_text", true}};

constexpr CommandSpec kUpdater[] = {
    {"check", true},
    {"download", true},
    {"download_and_install", true},
    {"install", true},
};

// The order here becomes the order of the scope's allow list, which the tests compare exactly.
constexpr std::string_view kDefaultUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// The addresses every opener grant may open; a permission without commands,
// so its scope becomes the opener's global scope.
acl::Permission default_urls() {
  acl::ScopeLists scope;
  // Each pattern becomes a one-key object; for example, "tel:*" becomes {"url":"tel:*"}.
  for (std::string_view pattern : kDefaultUrlPatterns) scope.allow.push_back(Json{{"url", pattern}});
  // The fields are, in order: identifier, description, empty allow and deny command lists, then
  // the scope.
  return {"allow-default-urls", "Allows opening mailto, tel, http and https addresses.", {}, {}, std::move(scope)};
}

acl::PermissionManifest opener() {
  auto manifest = command_manifest("opener", kOpener);
  manifest.permissions.push_back(default_urls());
  // front() is the default set, because command_manifest appends exactly one set. back() is the
  // permission just pushed, so the default set ends up as allow-open-url,
  // allow-reveal-item-in-dir, allow-default-urls.
  manifest.sets.front().permissions.push_back(manifest.permissions.back().identifier);
  return manifest;
}

}  // namespace

const acl::PermissionManifest& dialog_manifest() {
  static const auto manifest = command_manifest("dialog", kDialog);
  return manifest;
}

const acl::PermissionManifest& http_manifest() {
  static const auto manifest = command_manifest("http", kHttp);
  return manifest;
}

const acl::PermissionManifest& opener_manifest() {
  static const auto manifest = opener();
  return manifest;
}

const acl::PermissionManifest& os_manifest() {
  static const auto manifest = command_manifest("os", kOs);
  return manifest;
}

const acl::PermissionManifest& ota_updater_manifest() {
  // The manifest name is hyphenated, like the permission identifiers, and unlike the constant's
  // name.
  static const auto manifest = command_manifest("ota-updater", kOtaUpdater);
  return manifest;
}

const acl::PermissionManifest& process_manifest() {
  static const auto manifest = command_manifest("process", kProcess);
  return manifest;
}

const acl::PermissionManifest& sharekit_manifest() {
  static const auto manifest = command_manifest("sharekit", kSharekit);
  return manifest;
}

const acl::PermissionManifest& updater_manifest() {
  static const auto manifest = command_manifest("updater", kUpdater);
  return manifest;
}

}  // namespace webview::manifests
