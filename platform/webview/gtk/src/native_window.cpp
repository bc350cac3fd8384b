/*
 * Opens a GTK toplevel window holding a WebKit view. It checks the icon, builds a content manager
 * with the window's scripts, creates the view in the shared context and connects the bridge before
 * anything loads. It then applies the configuration, with sizes clamped to the X11 range, and
 * finally starts loading the page. NativeWindow's destructor disconnects the handlers registered
 * with the window as data and releases the content manager and view it holds.
 */
#include "native_window.hpp"

#include <algorithm>
#include <cmath>

#include "app_origin.hpp"
#include "ipc_bridge.hpp"
#include "window_geometry.hpp"

namespace webview::gtk {
namespace {

// Used when the configuration gives no title.
constexpr const char* kDefaultTitle = "Webview App";
// X11 sizes and positions are 16-bit.
constexpr double kMaxExtent = 32767.0;

// Rounds to a size between 1 and 32767: 0.4 gives 1, 800.6 gives 801 and 40000 gives 32767.
// Positions may also go negative down to -32767.
int logical(double value) { return static_cast<int>(std::lround(std::clamp(value, 1.0, kMaxExtent))); }
int logical_position(double value) { return static_cast<int>(std::lround(std::clamp(value, -kMaxExtent, kMaxExtent))); }

// The window icon over the context's pixels, which outlive every window; null
// when the context has none.
std::expected<GdkPixbuf*, std::string> icon_pixbuf(const RgbaImage* icon) {
  // No icon, or an empty one, means no pixbuf, and the window keeps GTK's default icon.
  if (!icon || icon->width == 0 || icon->height == 0) return nullptr;
  // A 16x16 icon needs at least 1024 bytes, and a shorter buffer fails the whole window. The
  // extent check also keeps width*4 within an int.
  if (icon->width > kMaxExtent || icon->height > kMaxExtent ||
      icon->pixels.size() < std::size_t{icon->width} * icon->height * 4)
    return std::unexpected(std::string("the window icon's pixels do not fill its size"));
  // Wraps the pixels without copying them; the rows are packed RGBA, 8 bits per channel, width*4
  // bytes each.
  return gdk_pixbuf_new_from_data(icon->pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                  static_cast<int>(icon->height), static_cast<int>(icon->width * 4), nullptr, nullptr);
}

void set_size_limits(GtkWindow* window, const WindowConfig& config) {
  GdkGeometry hints{};
  int mask = 0;
  // An unset side takes 1 as its minimum or 32767 as its maximum, so min_width 300 alone gives a
  // minimum of 300x1.
  if (config.min_width || config.min_height) {
    hints.min_width = config.min_width ? logical(*config.min_width) : 1;
    hints.min_height = config.min_height ? logical(*config.min_height) : 1;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.max_width || config.max_height) {
    hints.max_width = config.max_width ? logical(*config.max_width) : static_cast<int>(kMaxExtent);
    hints.max_height = config.max_height ? logical(*config.max_height) : static_cast<int>(kMaxExtent);
    mask |= GDK_HINT_MAX_SIZE;
  }
  // Without limits no hints are set at all.
  if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void configure(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_title(window, config.title ? config.title->c_str() : kDefaultTitle);
  const int width = logical(config.width), height = logical(config.height);
  gtk_window_set_default_size(window, width, height);
  // A window that cannot be resized takes its content's requested size.
  if (!config.resizable) gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  gtk_window_set_resizable(window, config.resizable);
  set_size_limits(window, config);
  // Centering takes precedence, and an explicit position applies only when both x and y are given.
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  else if (config.x && config.y) gtk_window_move(window, logical_position(*config.x), logical_position(*config.y));
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_keep_above(window, config.always_on_top);
  gtk_window_set_keep_below(window, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
  gtk_window_set_accept_focus(window, config.focusable);
  gtk_window_set_focus_on_map(window, config.focus);
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

WebKitWebView* make_view(WebKitWebContext* context, WebKitUserContentManager* content, const WindowConfig& config) {
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // Takes ownership of the floating reference, so the NativeWindow holds one reference that its
  // destructor releases; the container adds its own later.
  g_object_ref_sink(view);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (config.user_agent) webkit_settings_set_user_agent(settings, config.user_agent->c_str());
  // Developer tools stay off unless the configuration enables them.
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  return view;
}

}  // namespace

NativeWindow::~NativeWindow() {
  // Runs before GTK lets go of the window, or while it is being destroyed.
  if (window) g_signal_handlers_disconnect_by_data(window, this);
  // Each object had handlers registered with this window as data, so they are disconnected before
  // the reference is dropped.
  if (content) {
    g_signal_handlers_disconnect_by_data(content, this);
    g_object_unref(content);
  }
  if (view) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_object_unref(view);
  }
}

void run_in_page(const NativeWindow& window, std::string_view script) {
  // Runs without a callback, so the result and any script error are ignored. The explicit length
  // means the script need not be nul-terminated.
  webkit_web_view_evaluate_javascript(window.view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::expected<std::shared_ptr<NativeWindow>, std::string> open_native_window(const WindowSpec& spec,
                                                                            WebKitWebContext* context,
                                                                            BackendHost& host) {
  const WindowConfig& config = *spec.config;
  auto icon = icon_pixbuf(spec.icon);
  // The icon is checked before any GTK object is made, so a failure leaves nothing to release.
  if (!icon) return std::unexpected(icon.error());
  auto native = std::make_shared<NativeWindow>();
  native->label = config.label;
  native->host = &host;

  native->content = webkit_user_content_manager_new();
  // Each script is injected into the top frame only, at document start, in the order given.
  for (const std::string& source : spec.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(native->content, script);
    webkit_user_script_unref(script);
  }
  native->view = make_view(context, native->content, config);
  // Connected before the first load, as the bridge requires.
  connect_bridge(*native);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  native->window = GTK_WINDOW(window);
  if (*icon) {
    gtk_window_set_icon(native->window, *icon);
    // The window takes its own reference to the icon, so ours is released here.
    g_object_unref(*icon);
  }
  configure(native->window, config);
  watch_size_requests(*native);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(native->view));
  gtk_widget_show(GTK_WIDGET(native->view));
  // The view is always shown; the window is shown only when configured visible.
  if (config.visible) gtk_widget_show(window);

  // Loading starts last, once the bridge and the window are wired up.
  webkit_web_view_load_uri(native->view, page_address(config.url).c_str());
  return native;
}

}  // namespace webview::gtk
