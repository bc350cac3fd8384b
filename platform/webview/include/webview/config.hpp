#pragma once
// The application configuration the framework builds the app from.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "webview/acl.hpp"
#include "webview/json.hpp"
#include "webview/url.hpp"

namespace webview {

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };

// One window record. Defaults are the framework's: without a record a window
// is "main" on "index.html", 800 by 600 logical pixels, not centred.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // an app-asset path or an absolute URL
  bool create = true;
  std::optional<std::string> title;  // the framework's default title when absent
  double width = 800.0;
  double height = 600.0;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<bool> prevent_overflow;
  bool center = false;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool allow_link_preview = true;
  bool fullscreen = false;
  bool transparent = false;
  bool maximized = false;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool disable_input_accessory_view = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
  std::optional<std::string> traffic_light_position;
  std::optional<std::string> user_agent;
  std::optional<std::string> window_classname;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  std::optional<std::string> window_effects;
  std::optional<std::string> parent;
  std::optional<Url> proxy_url;
  std::optional<std::string> background_color;
  std::optional<std::string> theme;
  std::optional<bool> devtools;
  std::optional<std::string> background_throttling;
  std::optional<std::string> data_directory;
  std::optional<std::string> data_store_identifier;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // no policy when absent
  std::vector<acl::CapabilityEntry> capabilities;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
};

struct BuildConfig {
  std::optional<Url> dev_url;
  std::optional<std::string> frontend_dist;
};

struct BundleConfig {
  std::vector<std::string> icon;
};

// Plug-in settings by plug-in name; iteration order is not defined.
struct PluginConfig {
  std::unordered_map<std::string, Json> entries;

  // The value stored under `name`, or nothing.
  const Json* lookup(std::string_view name) const {
    auto it = entries.find(std::string(name));
    return it == entries.end() ? nullptr : &it->second;
  }
};

struct Config {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  PluginConfig plugins;
};

}  // namespace webview
