#pragma once
// The body channel on WebKit: a custom scheme the app's own pages post bodies
// to, as bytes and off the bridge.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "webview/body_channel.hpp"

namespace webview::gtk {

// Registers the scheme on `context`. Only a page of the app's own origin, in
// a view marked with its window, reaches the bodies of that window.
void register_body_scheme(WebKitWebContext* context, std::shared_ptr<BodyChannel> channel);

// Marks `view` as the web view of window `label`.
void mark_body_owner(WebKitWebView* view, const std::string& label);

// The window of `view` while it shows a page of the app's own origin, or null.
const char* app_page_window(WebKitWebView* view);

}  // namespace webview::gtk
