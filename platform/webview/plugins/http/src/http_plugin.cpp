#include "webview/plugins/http.hpp"

namespace webview::plugins {

Plugin http_plugin() {
  Plugin plugin;
  plugin.name = "http";
  return plugin;
}

}  // namespace webview::plugins
