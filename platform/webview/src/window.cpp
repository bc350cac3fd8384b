/*
 * Window queries and commands forward to the app's backend, naming the window by its label. Each
 * call goes through AppHandle::run_on_main, so the backend is called on the main loop thread
 * whatever thread the caller is on. on_main wraps the shared app state in a fresh AppHandle for
 * each call.
 */
#include "webview/window.hpp"

#include "app_state.hpp"

namespace webview {
namespace {

template <class F>
auto on_main(const std::shared_ptr<detail::AppState>& app, F f) {
  // Every method below passes a lambda that reads app_ and label_ by reference, and returns what
  // run_on_main gives back.
  return AppHandle(app).run_on_main(std::move(f));
}

}  // namespace

std::expected<NativeHandle, std::string> Window::native_handle() const {
  return on_main(app_, [&] { return app_->backend->native_handle(label_); });
}

std::expected<PhysicalSize, std::string> Window::outer_size() const {
  return on_main(app_, [&] { return app_->backend->outer_size(label_); });
}

std::expected<PhysicalSize, std::string> Window::inner_size() const {
  return on_main(app_, [&] { return app_->backend->inner_size(label_); });
}

std::expected<std::optional<Monitor>, std::string> Window::current_monitor() const {
  return on_main(app_, [&] { return app_->backend->current_monitor(label_); });
}

std::expected<void, std::string> Window::set_size(PhysicalSize size) const {
  return on_main(app_, [&] { return app_->backend->set_size(label_, size); });
}

std::expected<void, std::string> Window::center() const {
  return on_main(app_, [&] { return app_->backend->center(label_); });
}

std::expected<void, std::string> Window::reload() const {
  return on_main(app_, [&] { return app_->backend->reload(label_); });
}

}  // namespace webview
