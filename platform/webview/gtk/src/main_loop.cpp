#include "main_loop.hpp"

#include <glib.h>

#include "system/panic.hpp"

namespace webview::gtk {
namespace {

using Work = std::move_only_function<void()>;

gboolean run_once(gpointer data) {
  // An exception must not unwind through GLib's C frames.
  try {
    (*static_cast<Work*>(data))();
  } catch (...) {
    sys::report_escaped(std::current_exception(), "main-thread work");
  }
  return G_SOURCE_REMOVE;
}

void free_work(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void post_to_main_loop(std::move_only_function<void()> work) {
  // Default priority, so queued work is not starved by redraws and layout.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), free_work);
}

}  // namespace webview::gtk
