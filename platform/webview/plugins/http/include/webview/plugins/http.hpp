#pragma once
#include "webview/plugin.hpp"

namespace webview::plugins {

// The "http" plug-in: requests outside the web view's origin rules, over
// libcurl off the main thread. fetch checks the address against its scopes
// and returns a request id; fetch_send returns the response head with a body
// id; fetch_read_body hands over the body as base64 and frees it;
// fetch_cancel aborts a request. Ids live in the app's resource table.
Plugin http_plugin();

}  // namespace webview::plugins
