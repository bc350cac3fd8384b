#include "webview/plugins/updater.hpp"

namespace webview::plugins {

Plugin updater_plugin() {
  Plugin plugin;
  plugin.name = "updater";
  return plugin;
}

}  // namespace webview::plugins
