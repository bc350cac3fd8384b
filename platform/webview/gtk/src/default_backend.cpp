/*
 * Supplies a GtkBackend as the program's default backend.
 */
#include "gtk_backend.hpp"
#include "webview/builder.hpp"

namespace webview {

std::shared_ptr<Backend> make_default_backend() { return std::make_shared<gtk::GtkBackend>(); }

}  // namespace webview
