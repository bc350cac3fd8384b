/*
 * Converts between GTK's logical sizes and the backend's physical pixels using the widget's
 * integer scale factor, and answers handle, size and monitor queries for a NativeWindow. Queries
 * that need the GdkWindow go through realised, which gives an error before the window is realised.
 * resize_content records the logical size it asked for in requested_content. The configure-event
 * handler that watch_size_requests installs clears it once GTK reports exactly that size. Until
 * then, center_on_work_area centres for the recorded size instead of the current one.
 */
#include "window_geometry.hpp"

#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>

namespace webview::gtk {
namespace {

std::expected<GdkWindow*, std::string> realised(const NativeWindow& window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
  if (!gdk) return std::unexpected("window " + window.label + " is not realised");
  return gdk;
}

int scale_of(const NativeWindow& window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window.window)); }

// Negative sizes are clamped to 0 before the unsigned multiply: 400 logical at scale 2 gives 800,
// and -5 gives 0.
std::uint32_t to_physical(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(logical, 0)) * static_cast<std::uint32_t>(scale);
}

// Positions stay signed, so a monitor left of or above the origin keeps negative coordinates.
PhysicalRect to_physical(const GdkRectangle& rect, int scale) {
  return {{rect.x * scale, rect.y * scale}, {to_physical(rect.width, scale), to_physical(rect.height, scale)}};
}

// Rounds to nearest, half away from zero, and never goes below 1: 801 at scale 2 is 400.5 and
// gives 401, and 0 gives 1.
int to_logical(std::uint32_t physical, int scale) {
  return static_cast<int>(std::max<long>(1, std::lround(static_cast<double>(physical) / scale)));
}

// Connected with g_signal_connect_after, so GTK has already taken in the new size when this reads
// it. Only an exact match clears the request, so an intermediate size leaves it pending. FALSE
// does not stop the event.
gboolean forget_configured_request(GtkWindow* gtk_window, GdkEvent*, gpointer data) {
  auto& window = *static_cast<NativeWindow*>(data);
  std::pair<int, int> now;
  gtk_window_get_size(gtk_window, &now.first, &now.second);
  if (window.requested_content == now) window.requested_content.reset();
  return FALSE;
}

}  // namespace

// Checked first because gdk_x11_window_get_xid applies only to windows of an X11 display.
std::expected<NativeHandle, std::string> x11_window_id(const NativeWindow& window) {
  if (!GDK_IS_X11_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window.window))))
    return std::unexpected(std::string("native window handles are X11 window ids, and this display is not X11"));
  auto gdk = realised(window);
  if (!gdk) return std::unexpected(gdk.error());
  return static_cast<NativeHandle>(gdk_x11_window_get_xid(*gdk));
}

std::expected<PhysicalSize, std::string> frame_size(const NativeWindow& window) {
  auto gdk = realised(window);
  if (!gdk) return std::unexpected(gdk.error());
  GdkRectangle frame{};
  // The extents are scaled like every other size here, so they include the window manager's frame
  // in physical pixels.
  gdk_window_get_frame_extents(*gdk, &frame);
  const int scale = scale_of(window);
  return PhysicalSize{to_physical(frame.width, scale), to_physical(frame.height, scale)};
}

PhysicalSize content_size(const NativeWindow& window) {
  int width = 0, height = 0;
  gtk_window_get_size(window.window, &width, &height);
  const int scale = scale_of(window);
  return {to_physical(width, scale), to_physical(height, scale)};
}

std::expected<std::optional<Monitor>, std::string> monitor_of(const NativeWindow& window) {
  auto gdk = realised(window);
  if (!gdk) return std::unexpected(gdk.error());
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk);
  // Being on no monitor is an empty answer here, while center_on_work_area treats it as an error.
  if (!monitor) return std::optional<Monitor>();
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  Monitor answer;
  // A null model leaves the name as default-constructed.
  if (const char* model = gdk_monitor_get_model(monitor)) answer.name = model;
  answer.bounds = to_physical(geometry, scale);
  answer.work_area = to_physical(work_area, scale);
  answer.scale_factor = scale;
  return answer;
}

void resize_content(NativeWindow& window, PhysicalSize size) {
  const int scale = scale_of(window);
  // Recorded before asking: 1000×700 physical at scale 2 records and requests 500×350 logical.
  window.requested_content = std::pair(to_logical(size.width, scale), to_logical(size.height, scale));
  gtk_window_resize(window.window, window.requested_content->first, window.requested_content->second);
}

void watch_size_requests(NativeWindow& window) {
  g_signal_connect_after(window.window, "configure-event", G_CALLBACK(forget_configured_request), &window);
}

std::expected<void, std::string> center_on_work_area(const NativeWindow& window) {
  auto gdk = realised(window);
  if (!gdk) return std::unexpected(gdk.error());
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(*gdk), *gdk);
  if (!monitor) return std::unexpected("window " + window.label + " is on no monitor");
  GdkRectangle area{}, frame{};
  gdk_monitor_get_workarea(monitor, &area);
  // The size to come is the content asked for plus what surrounds it: the
  // client-side decorations (from GTK's own, last configured sizes) and the
  // window manager's frame (from the server's, current sizes). Mixing the two
  // kinds would count a resize in flight twice.
  gdk_window_get_frame_extents(*gdk, &frame);
  int server_width = 0, server_height = 0;
  gdk_window_get_geometry(*gdk, nullptr, nullptr, &server_width, &server_height);
  std::pair<int, int> content;
  gtk_window_get_size(window.window, &content.first, &content.second);
  // Example: request 1000×700, content now 800×600, GdkWindow 820×630, frame and server both
  // 820×630. The outer size is 1020×730. On a 1920×1080 work area at 0,0, the window moves to
  // 450,175.
  const auto [width, height] = window.requested_content.value_or(content);
  const int outer_width = width + (gdk_window_get_width(*gdk) - content.first) + (frame.width - server_width);
  const int outer_height = height + (gdk_window_get_height(*gdk) - content.second) + (frame.height - server_height);
  gtk_window_move(window.window, area.x + (area.width - outer_width) / 2, area.y + (area.height - outer_height) / 2);
  return {};
}

}  // namespace webview::gtk
