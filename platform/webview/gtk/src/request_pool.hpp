#pragma once
// The threads that answer the app's own origin. They are kept apart from the
// runtime's workers, which commands may hold for as long as a dialog is open:
// the page must load whatever its commands are waiting for.
#include <functional>

namespace webview::gtk {

// Runs `work` on one of two threads of its own, started on first use and kept
// for the life of the process.
void serve_on_request_pool(std::move_only_function<void()> work);

}  // namespace webview::gtk
