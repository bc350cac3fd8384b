#include "webview/plugins/process.hpp"

namespace webview::plugins {

Plugin process_plugin() {
  Plugin plugin;
  plugin.name = "process";
  return plugin;
}

}  // namespace webview::plugins
