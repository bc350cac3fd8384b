#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace webview {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalRect bounds;
  // The part not covered by panels and docks.
  PhysicalRect work_area;
  double scale_factor = 1.0;
};

// HWND on Windows, the X11 window id here.
using NativeHandle = std::uintptr_t;

}  // namespace webview
