#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "opener" plug-in, with its page script.
Plugin opener_plugin();

}  // namespace webview::plugins
