#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "updater" plug-in.
Plugin updater_plugin();

}  // namespace webview::plugins
