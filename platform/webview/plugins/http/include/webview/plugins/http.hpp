#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "http" plug-in.
Plugin http_plugin();

}  // namespace webview::plugins
