#include "webview/plugins/sharekit.hpp"

namespace webview::plugins {

Plugin sharekit_plugin() {
  Plugin plugin;
  plugin.name = "sharekit";
  return plugin;
}

}  // namespace webview::plugins
