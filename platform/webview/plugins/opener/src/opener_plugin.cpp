#include "webview/plugins/opener.hpp"

namespace webview::plugins {

extern const std::string_view opener_page_script;

Plugin opener_plugin() {
  Plugin plugin;
  plugin.name = "opener";
  plugin.page_script = std::string(opener_page_script);
  return plugin;
}

}  // namespace webview::plugins
