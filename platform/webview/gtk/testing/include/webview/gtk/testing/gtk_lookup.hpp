#pragma once
// Finds what the backend put on the screen, for tests; main thread only.
#include <gtk/gtk.h>

#include <string_view>

namespace webview::gtk::testing {

// The visible toplevel of `type` (any type when 0) titled `title` (any when
// empty), or null.
inline GtkWindow* find_toplevel(GType type, std::string_view title = {}) {
  GtkWindow* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item && !found; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    const char* window_title = gtk_window_get_title(window);
    if (type && !G_TYPE_CHECK_INSTANCE_TYPE(window, type)) continue;
    if (!title.empty() && (!window_title || title != window_title)) continue;
    if (gtk_widget_get_visible(GTK_WIDGET(window))) found = window;
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace webview::gtk::testing
