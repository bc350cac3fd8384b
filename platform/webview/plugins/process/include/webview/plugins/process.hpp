#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "process" plug-in.
Plugin process_plugin();

}  // namespace webview::plugins
