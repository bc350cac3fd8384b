#pragma once
#include <functional>

namespace webview::gtk {

// Queues `work` for the GLib main loop of the default context; any thread.
// It always runs later, never inside this call.
void post_to_main_loop(std::move_only_function<void()> work);

}  // namespace webview::gtk
