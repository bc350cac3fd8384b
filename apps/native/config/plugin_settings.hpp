#pragma once
#include <string>

#include "webview/config.hpp"

namespace tessavondri {

// "https://<download host>/update/{{target}}-{{arch}}/{{current_version}}"; the
// updater fills in the tokens at each check.
std::string update_endpoint();

// The settings of the plug-ins "updater" and "ota-updater".
webview::PluginConfig build_plugin_settings();

}  // namespace tessavondri
