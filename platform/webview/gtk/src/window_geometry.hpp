#pragma once
// Sizes, monitors and placement of a window, in physical pixels.
#include <expected>
#include <optional>
#include <string>

#include "native_window.hpp"
#include "webview/geometry.hpp"

namespace webview::gtk {

// The X11 window id; an error before the window is realised or off X11.
std::expected<NativeHandle, std::string> x11_window_id(const NativeWindow& window);

// The whole window, frame included.
std::expected<PhysicalSize, std::string> frame_size(const NativeWindow& window);

// The content area, without frame or client-side decorations.
PhysicalSize content_size(const NativeWindow& window);

// The monitor the window is on.
std::expected<std::optional<Monitor>, std::string> monitor_of(const NativeWindow& window);

// Asks for a content area of `size`; the window manager answers later.
void resize_content(NativeWindow& window, PhysicalSize size);

// Forgets a requested size once the window is configured with it. Once per window.
void watch_size_requests(NativeWindow& window);

// Moves the window, frame included, to the middle of its monitor's work area,
// at the size it was last asked for.
std::expected<void, std::string> center_on_work_area(const NativeWindow& window);

}  // namespace webview::gtk
