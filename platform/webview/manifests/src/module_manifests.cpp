// The built-in modules grant their queries by default; commands that change a
// window or reach the printer need their own permission.
#include "command_manifest.hpp"
#include "webview/manifests.hpp"

namespace webview::manifests {
namespace {

// Each list below becomes two permissions per command: seven commands here give fourteen
// permissions and a default set of seven allow permissions.
constexpr CommandSpec kApp[] = {
    {"bundle_type", true},     {"identifier", true},      {"name", true},    {"register_listener", true},
    {"remove_listener", true}, {"toolkit_version", true}, {"version", true},
};

constexpr CommandSpec kEvent[] = {{"emit", true}, {"emit_to", true}, {"listen", true}, {"unlisten", true}};

constexpr CommandSpec kImage[] = {
    {"from_bytes", true}, {"from_path", true}, {"new", true}, {"rgba", true}, {"size", true},
};

constexpr CommandSpec kMenu[] = {
    {"append", true},
    {"create_default", true},
    {"get", true},
    {"insert", true},
    {"is_checked", true},
    {"is_enabled", true},
    {"items", true},
    {"new", true},
    {"popup", true},
    {"prepend", true},
    {"remove", true},
    {"remove_at", true},
    {"set_accelerator", true},
    {"set_as_app_menu", true},
    {"set_as_help_menu_for_nsapp", true},
    {"set_as_window_menu", true},
    {"set_as_windows_menu_for_nsapp", true},
    {"set_checked", true},
    {"set_enabled", true},
    {"set_icon", true},
    {"set_text", true},
    {"text", true},
};

constexpr CommandSpec kPath[] = {
    {"basename", true}, {"dirname", true},   {"extname", true}, {"is_absolute", true},
    {"join", true},     {"normalize", true}, {"resolve", true}, {"resolve_directory", true},
};

// A single command, so this manifest holds only "allow-close" and "deny-close".
constexpr CommandSpec kResources[] = {{"close", true}};

constexpr CommandSpec kTray[] = {
    {"get_by_id", true},
    {"new", true},
    {"remove_by_id", true},
    {"set_icon", true},
    {"set_icon_as_template", true},
    {"set_menu", true},
    {"set_show_menu_on_left_click", true},
    {"set_temp_dir_path", true},
    {"set_title", true},
    {"set_tooltip", true},
    {"set_visible", true},
};

// "print" is marked false, so "allow-print" exists but the default set names only the other four
// allow permissions.
constexpr CommandSpec kWebview[] = {
    {"get_all_webviews", true}, {"internal_toggle_devtools", true}, {"print", false}, {"webview_position", true},
    {"webview_size", true},
};

// "set_title" is the only command here kept out of the default set; every query in this list is
// granted by default.
constexpr CommandSpec kWindow[] = {
    {"available_monitors", true},
    {"current_monitor", true},
    {"cursor_position", true},
    {"get_all_windows", true},
    {"inner_position", true},
    {"inner_size", true},
    {"internal_toggle_maximize", true},
    {"is_always_on_top", true},
    {"is_closable", true},
    {"is_decorated", true},
    {"is_enabled", true},
    {"is_focused", true},
    {"is_fullscreen", true},
    {"is_maximizable", true},
    {"is_maximized", true},
    {"is_minimizable", true},
    {"is_minimized", true},
    {"is_resizable", true},
    {"is_visible", true},
    {"monitor_from_point", true},
    {"outer_position", true},
    {"outer_size", true},
    {"primary_monitor", true},
    {"scale_factor", true},
    {"set_title", false},
    {"theme", true},
    {"title", true},
};

}  // namespace

// Each manifest is a function-local static, built once on first call with thread-safe
// initialisation, so the returned reference stays valid for the rest of the process.
const acl::PermissionManifest& app_manifest() {
  static const auto manifest = command_manifest("core:app", kApp);
  return manifest;
}

const acl::PermissionManifest& event_manifest() {
  static const auto manifest = command_manifest("core:event", kEvent);
  return manifest;
}

const acl::PermissionManifest& image_manifest() {
  static const auto manifest = command_manifest("core:image", kImage);
  return manifest;
}

const acl::PermissionManifest& menu_manifest() {
  static const auto manifest = command_manifest("core:menu", kMenu);
  return manifest;
}

const acl::PermissionManifest& path_manifest() {
  static const auto manifest = command_manifest("core:path", kPath);
  return manifest;
}

const acl::PermissionManifest& resources_manifest() {
  static const auto manifest = command_manifest("core:resources", kResources);
  return manifest;
}

const acl::PermissionManifest& tray_manifest() {
  static const auto manifest = command_manifest("core:tray", kTray);
  return manifest;
}

const acl::PermissionManifest& webview_manifest() {
  static const auto manifest = command_manifest("core:webview", kWebview);
  return manifest;
}

const acl::PermissionManifest& window_manifest() {
  static const auto manifest = command_manifest("core:window", kWindow);
  return manifest;
}

// Built directly rather than from a command list. Its permissions are empty, and its one default
// set names the module default sets in the form "<manifest name>:default", in an order unlike that
// of the accessors above (path comes first). The aggregate fields are, in order, the name, the
// permissions and the sets.
const acl::PermissionManifest& core_manifest() {
  static const acl::PermissionManifest manifest{
      "core",
      {},
      {{"default",
        "The default sets of every built-in module.",
        {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
         "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}}}};
  return manifest;
}

}  // namespace webview::manifests
