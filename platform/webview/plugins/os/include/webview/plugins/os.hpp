#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "os" plug-in.
Plugin os_plugin();

}  // namespace webview::plugins
