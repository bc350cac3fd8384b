#pragma once
// The page side of the bridge: WebKit's message handler in, scripts out.
#include <string>

#include "native_window.hpp"

namespace webview::gtk {

// The transport the page receives before every other script.
std::string transport_script();

// Delivers the messages of the window's pages to its host and follows the
// documents the view commits. Call once the view exists, before it loads.
void connect_bridge(NativeWindow& window);

}  // namespace webview::gtk
