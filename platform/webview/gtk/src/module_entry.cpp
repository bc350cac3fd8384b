/*
 * Exports a C entry point that returns a new, uninitialised GTK backend the caller owns.
 */
#include "gtk_backend.hpp"
#include "webview/backend_module.hpp"

extern "C" webview::Backend* tv_webview_backend_new() { return new webview::gtk::GtkBackend(); }
