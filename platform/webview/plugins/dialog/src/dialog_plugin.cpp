#include "webview/plugins/dialog.hpp"

namespace webview::plugins {

extern const std::string_view dialog_page_script;

Plugin dialog_plugin() {
  Plugin plugin;
  plugin.name = "dialog";
  plugin.page_script = std::string(dialog_page_script);
  return plugin;
}

}  // namespace webview::plugins
