#pragma once
#include "webview/invoke.hpp"

namespace tessavondri {

// The command handler for every name that is not a plug-in command. Returns
// true, having taken the invocation, when the name is one of the program's
// six commands; false leaves the framework to reject it.
bool dispatch_command(webview::Invocation& invocation);

// Whether the native share plug-in can be used: always.
webview::Json share_available();

// Whether this is the directly distributed build rather than a store build.
webview::Json is_external_hosting_enabled();

}  // namespace tessavondri
