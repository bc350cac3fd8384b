#pragma once
#include <vector>

#include "webview/plugin.hpp"

namespace webview::modules {

// The built-in modules this build provides, each a plug-in named after its
// module ("app", "event", "path", "resources", "webview", "window") with its "core:"
// manifest. Register them with the app's other plug-ins.
std::vector<Plugin> builtin_plugins();

}  // namespace webview::modules
