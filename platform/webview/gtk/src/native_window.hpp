#pragma once
// One window of the app: a GTK window holding the web view of the same label.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "webview/backend.hpp"

namespace webview::gtk {

// Used on the main thread only.
struct NativeWindow : std::enable_shared_from_this<NativeWindow> {
  std::string label;
  BackendHost* host = nullptr;
  GtkWindow* window = nullptr;                  // owned by GTK's list of toplevels
  WebKitWebView* view = nullptr;                // a reference of our own
  WebKitUserContentManager* content = nullptr;  // a reference of our own
  // Counts the documents the view has committed: a reply meant for an
  // earlier document must not settle a call of the current one.
  std::uint64_t document = 0;
  // Callback ids of the current document's calls that wait for their reply.
  std::set<std::uint64_t> pending;
  // The content size (logical) last asked for and not yet seen configured:
  // X11 resizes are answered later, and centring needs the size to come.
  std::optional<std::pair<int, int>> requested_content;

  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  ~NativeWindow();
};

// Runs `script` in the window's page, without waiting for its result.
void run_in_page(const NativeWindow& window, std::string_view script);

// Builds, shows and loads the window of `spec`. The context's scheme must
// already be registered.
std::expected<std::shared_ptr<NativeWindow>, std::string> open_native_window(const WindowSpec& spec,
                                                                            WebKitWebContext* context,
                                                                            BackendHost& host);

}  // namespace webview::gtk
