/*
 * Collects all eighteen built-in module and plug-in manifests into one map, keyed by each
 * manifest's own name. The map is built once, on the first call. It points at the function-local
 * statics, which live for the whole process.
 */
#include "webview/manifests.hpp"

namespace webview::manifests {

const acl::ManifestMap& manifest_map() {
  static const acl::ManifestMap map = [] {
    acl::ManifestMap out;
    for (const acl::PermissionManifest* manifest :
         {&app_manifest(), &event_manifest(), &image_manifest(), &menu_manifest(), &path_manifest(),
          &resources_manifest(), &tray_manifest(), &webview_manifest(), &window_manifest(), &core_manifest(),
          &dialog_manifest(), &http_manifest(), &opener_manifest(), &os_manifest(), &ota_updater_manifest(),
          &process_manifest(), &sharekit_manifest(), &updater_manifest()})
      out.emplace(std::string(manifest->name), manifest);
    return out;
  }();
  return map;
}

}  // namespace webview::manifests
