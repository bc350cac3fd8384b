// Window and web-view queries. Each window hosts one web view under the
// window's own label.
#include "module_plugins.hpp"
#include "webview/manifests.hpp"

namespace webview::modules {
namespace {

Json size_json(PhysicalSize size) { return {{"width", size.width}, {"height", size.height}}; }

Json rect_json(const PhysicalRect& rect) {
  // The answer nests as {"position": {x, y}, "size": {width, height}}.
  return {{"position", {{"x", rect.position.x}, {"y", rect.position.y}}}, {"size", size_json(rect.size)}};
}

Answer size_answer(std::expected<PhysicalSize, std::string> size) {
  if (!size) return std::unexpected(size.error());
  return size_json(*size);
}

// The window the call names under `key`, else the caller's own.
std::expected<Window, std::string> target(const Invocation& inv, std::string_view key, const std::string& own) {
  // A "label" argument of the wrong type is an error rather than falling back to the caller's own
  // window.
  auto label = inv.optional_arg<std::string>(key);
  if (!label) return std::unexpected(label.error());
  const std::string& wanted = label->value_or(own);
  auto window = inv.app.get_window(wanted);
  if (!window) return std::unexpected("window " + wanted + " not found");
  return *window;
}

Answer inner_size(const Invocation& inv) {
  auto window = target(inv, "label", inv.window_label);
  if (!window) return std::unexpected(window.error());
  return size_answer(window->inner_size());
}

Answer outer_size(const Invocation& inv) {
  auto window = target(inv, "label", inv.window_label);
  if (!window) return std::unexpected(window.error());
  return size_answer(window->outer_size());
}

Answer current_monitor(const Invocation& inv) {
  auto window = target(inv, "label", inv.window_label);
  if (!window) return std::unexpected(window.error());
  auto monitor = window->current_monitor();
  if (!monitor) return std::unexpected(monitor.error());
  // A window that lies on no monitor is answered with null, not with an error.
  if (!*monitor) return Json();
  Json out = rect_json((*monitor)->bounds);
  // A monitor without a name gets a null "name" field.
  out["name"] = (*monitor)->name ? Json(*(*monitor)->name) : Json();
  out["workArea"] = rect_json((*monitor)->work_area);
  out["scaleFactor"] = (*monitor)->scale_factor;
  return out;
}

Answer get_all_windows(const Invocation& inv) { return inv.app.window_labels(); }

Answer get_all_webviews(const Invocation& inv) {
  Json out = Json::array();
  // Each window's web view has the window's own label, so "label" and "windowLabel" are equal.
  for (const std::string& label : inv.app.window_labels()) out.push_back({{"label", label}, {"windowLabel", label}});
  return out;
}

// The web view fills its window's content area.
Answer webview_size(const Invocation& inv) {
  // Defaults to the calling web view's label and looks up the window with that label, whose inner
  // size it answers.
  auto window = target(inv, "label", inv.webview_label);
  if (!window) return std::unexpected(window.error());
  return size_answer(window->inner_size());
}

}  // namespace

Plugin window_module() {
  Plugin plugin;
  plugin.name = "window";
  plugin.manifest = &manifests::window_manifest();
  plugin.commands["current_monitor"] = answered(current_monitor);
  plugin.commands["get_all_windows"] = answered(get_all_windows);
  plugin.commands["inner_size"] = answered(inner_size);
  plugin.commands["outer_size"] = answered(outer_size);
  return plugin;
}

Plugin webview_module() {
  Plugin plugin;
  plugin.name = "webview";
  plugin.manifest = &manifests::webview_manifest();
  plugin.commands["get_all_webviews"] = answered(get_all_webviews);
  plugin.commands["webview_size"] = answered(webview_size);
  return plugin;
}

}  // namespace webview::modules
