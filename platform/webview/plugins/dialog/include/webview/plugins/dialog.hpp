#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "dialog" plug-in, with its page script.
Plugin dialog_plugin();

}  // namespace webview::plugins
