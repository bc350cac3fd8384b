/*
 * Assembles the application configuration from the product constants, the capability list and the
 * plug-in settings. build_config fills in the identity fields and adds the one window that
 * main_window_config describes. It then attaches the security, build, bundle and plug-in sections.
 */
#include "config/app_config.hpp"

#include "config/build_settings.hpp"
#include "config/built_in.hpp"
#include "config/capabilities.hpp"
#include "config/plugin_settings.hpp"
#include "config/product.hpp"

namespace tessavondri {

webview::WindowConfig main_window_config() {
  webview::WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(kProductName);
  window.width = 1920.0;
  window.height = 1080.0;
  window.min_width = 800.0;
  window.min_height = 600.0;
  window.center = true;
  return window;
}

webview::Config build_config() {
  webview::Config config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersionText);
  config.identifier = std::string(kIdentifier);
  config.app.windows.push_back(main_window_config());
  config.app.security.capabilities = build_capabilities();
  // built_in throws std::logic_error when kDevUrl does not parse, so a bad built-in address stops
  // the whole configuration from being built.
  config.build.dev_url = built_in(webview::Url::parse(kDevUrl), "development address");
  config.build.frontend_dist = std::string(kFrontendDist);
  config.bundle.icon = {"icons/32x32.png", "icons/64x64.png",  "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico", "icons/icon.png"};
  config.plugins = build_plugin_settings();
  return config;
}

}  // namespace tessavondri
