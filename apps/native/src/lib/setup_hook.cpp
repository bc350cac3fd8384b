#include "setup_hook.hpp"

#include <algorithm>

#include "legacy_cleanup.hpp"
#include "webview/runtime.hpp"

namespace tessavondri {
namespace {

void fit_to_work_area(const webview::Window& window) {
  auto monitor = window.current_monitor();
  auto outer = window.outer_size();
  if (!monitor || !*monitor || !outer) return;
  const webview::PhysicalSize work = (*monitor)->work_area.size;
  if (outer->width <= work.width && outer->height <= work.height) return;
  // The outer size is compared but the content size is set, so the frame
  // still reaches past the work area by its own thickness; centring splits it.
  [[maybe_unused]] auto resized =
      window.set_size({std::min(outer->width, work.width), std::min(outer->height, work.height)});
  [[maybe_unused]] auto centred = window.center();
}

}  // namespace

std::expected<void, std::string> on_setup(webview::AppHandle app) {
  webview::rt::Runtime::shared().spawn_blocking([cleanup_app = app] { run_legacy_cleanup(cleanup_app); }).detach();
  if (auto window = app.get_window("main")) fit_to_work_area(*window);
  return {};
}

}  // namespace tessavondri
