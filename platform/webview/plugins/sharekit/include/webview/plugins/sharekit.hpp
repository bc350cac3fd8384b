#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "sharekit" plug-in.
Plugin sharekit_plugin();

}  // namespace webview::plugins
