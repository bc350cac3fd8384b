#pragma once
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "webview/geometry.hpp"

namespace webview {

namespace detail {
struct AppState;
}

// A window by label. Queries from other threads are answered by the main
// thread; a window that is gone answers with an error.
class Window {
 public:
  Window(std::shared_ptr<detail::AppState> app, std::string label)
      : app_(std::move(app)), label_(std::move(label)) {}

  const std::string& label() const { return label_; }

  std::expected<NativeHandle, std::string> native_handle() const;
  std::expected<PhysicalSize, std::string> outer_size() const;
  std::expected<PhysicalSize, std::string> inner_size() const;
  std::expected<std::optional<Monitor>, std::string> current_monitor() const;
  // Sets the size of the content area, in physical pixels.
  std::expected<void, std::string> set_size(PhysicalSize size) const;
  std::expected<void, std::string> center() const;
  std::expected<void, std::string> reload() const;

 private:
  std::shared_ptr<detail::AppState> app_;
  std::string label_;
};

}  // namespace webview
