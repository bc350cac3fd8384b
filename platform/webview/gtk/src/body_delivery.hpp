#pragma once
// Bodies for the page through the web-process extension: the page asks for
// a body by id and gets it as an ArrayBuffer over a memory file.
#include <webkit2/webkit2.h>

#include <memory>

#include "webview/body_channel.hpp"

namespace webview::gtk {

// Points `context`'s web processes at the extension beside the backend; call
// before the first web view.
void load_body_extension(WebKitWebContext* context);

// Answers the page of `view` (once marked with its window) from `channel`.
void deliver_bodies(WebKitWebView* view, std::shared_ptr<BodyChannel> channel);

}  // namespace webview::gtk
