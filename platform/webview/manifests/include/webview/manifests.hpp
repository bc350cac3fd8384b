#pragma once
// The permission manifests of the framework's built-in modules and of its
// plug-ins. Each lives for the whole process.
#include "webview/acl.hpp"

namespace webview::manifests {

// Built-in modules; their manifests are named "core:<module>".
const acl::PermissionManifest& app_manifest();
const acl::PermissionManifest& event_manifest();
const acl::PermissionManifest& image_manifest();
const acl::PermissionManifest& menu_manifest();
const acl::PermissionManifest& path_manifest();
const acl::PermissionManifest& resources_manifest();
const acl::PermissionManifest& tray_manifest();
const acl::PermissionManifest& webview_manifest();
const acl::PermissionManifest& window_manifest();
// "core": its default set is the default sets of the nine modules.
const acl::PermissionManifest& core_manifest();

// Plug-ins.
const acl::PermissionManifest& dialog_manifest();
const acl::PermissionManifest& http_manifest();
const acl::PermissionManifest& opener_manifest();
const acl::PermissionManifest& os_manifest();
const acl::PermissionManifest& ota_updater_manifest();
const acl::PermissionManifest& process_manifest();
const acl::PermissionManifest& sharekit_manifest();
const acl::PermissionManifest& updater_manifest();

// All eighteen, by manifest name.
const acl::ManifestMap& manifest_map();

}  // namespace webview::manifests
