#pragma once
#include <chrono>

#include "webview/plugin.hpp"

namespace webview::plugins {

// Bounds on every transfer, whatever the page asks for.
struct HttpLimits {
  // Until the connection (TLS included) is made, when the request sets no
  // connectTimeout of its own.
  std::chrono::milliseconds connect_timeout{30'000};
  // A transfer that moves no byte either way for this long is given up.
  std::chrono::seconds stall_timeout{30};
  // The whole exchange, every redirection included.
  std::chrono::milliseconds deadline{std::chrono::minutes(10)};
};

// The "http" plug-in: requests outside the web view's origin rules, over
// libcurl off the main thread. fetch checks the address against its scopes
// and returns a request id; fetch_send returns the response head with a body
// id, every redirection checked as the first address was; fetch_read_body
// hands over the body and frees it; fetch_cancel aborts a request. Ids live
// in the app's resource table.
Plugin http_plugin(HttpLimits limits = {});

}  // namespace webview::plugins
