/*
 * Creates an uninitialised GTK backend owned by a shared pointer.
 */
#include "gtk_backend.hpp"
#include "webview/gtk_backend.hpp"

namespace webview::gtk {

std::shared_ptr<Backend> make_backend() { return std::make_shared<GtkBackend>(); }

}  // namespace webview::gtk
