#pragma once
// The GTK 3 + WebKitGTK 4.1 backend, for programs that link it in; the real
// program loads it as a module instead (webview/backend_module.hpp).
#include <memory>

#include "webview/backend.hpp"

namespace webview::gtk {

std::shared_ptr<Backend> make_backend();

}  // namespace webview::gtk
