#include "webview/plugins/os.hpp"

namespace webview::plugins {

Plugin os_plugin() {
  Plugin plugin;
  plugin.name = "os";
  return plugin;
}

}  // namespace webview::plugins
