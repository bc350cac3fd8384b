#pragma once
// Where the desktop has no share sheet: a dialog with the text and a button
// that copies it to the clipboard.
#include <gtk/gtk.h>

#include <functional>

#include "webview/share.hpp"

namespace webview::gtk {

// Main thread only. Returns at once; `done` runs on the main thread once the
// dialog is gone, whether through a button, its close box or its parent
// closing. `parent` may be null.
void show_share_dialog(GtkWindow* parent, const ShareRequest& request, std::move_only_function<void()> done);

}  // namespace webview::gtk
