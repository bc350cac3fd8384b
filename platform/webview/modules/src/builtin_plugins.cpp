/*
 * Calls each module's factory once, in a fixed order, to build the six built-in plug-ins.
 */
#include "module_plugins.hpp"
#include "webview/modules.hpp"

namespace webview::modules {

std::vector<Plugin> builtin_plugins() {
  std::vector<Plugin> plugins;
  for (Plugin (*make)() : {app_module, event_module, path_module, resources_module, webview_module, window_module})
    plugins.push_back(make());
  return plugins;
}

}  // namespace webview::modules
