#pragma once
// The body of an app-origin answer as WebKit reads it.
#include <gio/gio.h>

#include "webview/assets.hpp"

namespace webview::gtk {

// A new stream of `body`. A file is read as WebKit asks for it, on GIO's
// threads, and a file cut short since it was opened ends the stream with an
// error rather than a shorter body.
GInputStream* asset_stream_new(AssetBody body);

}  // namespace webview::gtk
