/*
 * Collects plugins, an invoke handler, a setup hook and a backend, then build assembles the shared
 * AppState in a fixed order: manifests are checked, the backend is initialized with the state as
 * its host, assets are prepared, plugin setups run in registration order, windows marked for
 * creation open with the page scripts, and the user's setup hook runs last. The first failing step
 * ends the build and its error is returned.
 */
#include "webview/builder.hpp"

#include <cstdlib>

#include "app_state.hpp"

namespace webview {

Builder::Builder(std::vector<Plugin> defaults) : plugins_(std::move(defaults)) {}

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::backend(std::shared_ptr<Backend> backend) {
  backend_ = std::move(backend);
  return *this;
}

std::expected<App, std::string> Builder::build(GeneratedContext context) {
  // Manifests are checked before any state or backend work, so a mismatched plugin fails without
  // side effects.
  for (const Plugin& plugin : plugins_)
    if (auto agreed = check_manifest(plugin); !agreed) return std::unexpected(agreed.error());
  if (!context.assets) return std::unexpected(std::string("the context has no asset provider"));
  auto state = std::make_shared<detail::AppState>();
  // The weak self lets the state hand out AppHandles to itself, as handle_invocation does, without
  // keeping itself alive.
  state->self = state;
  state->context = std::move(context);
  state->backend = backend_;
  state->plugins = plugins_;
  state->invoke_handler = invoke_handler_;
  if (!state->backend) return std::unexpected(std::string("no windowing backend is set"));
  if (auto ok = state->backend->initialize(*state); !ok) return std::unexpected(ok.error());

  AppHandle handle(state);
  // Assets are prepared before plugin setups, which receive the same handle.
  state->context.assets->prepare(handle);
  for (const Plugin& plugin : state->plugins) {
    if (!plugin.setup) continue;
    if (auto ok = plugin.setup(handle); !ok)
      return std::unexpected("plugin " + plugin.name + " failed to set up: " + ok.error());
  }

  // Script order is the backend's transport script, then the global API scripts, then plugin page
  // scripts in registration order; every window gets the same list.
  std::vector<std::string> scripts{state->backend->transport_script()};
  for (std::string_view script : state->context.global_api_scripts) scripts.emplace_back(script);
  for (const Plugin& plugin : state->plugins)
    if (plugin.page_script) scripts.push_back(*plugin.page_script);

  for (const WindowConfig& window : state->context.config.app.windows) {
    if (!window.create) continue;
    WindowSpec spec{&window, &state->context.window_icon, scripts};
    if (auto ok = state->backend->create_window(spec); !ok)
      return std::unexpected("window " + window.label + " could not be created: " + ok.error());
  }

  if (setup_) {
    if (auto ok = setup_(handle); !ok) return std::unexpected(ok.error());
  }
  return App(state);
}

std::expected<void, std::string> Builder::run(GeneratedContext context) {
  auto app = build(std::move(context));
  if (!app) return std::unexpected(app.error());
  auto code = app->run_loop();
  if (!code) return std::unexpected(code.error());
  // Success ends the process with the loop's exit code, so run returns only an error.
  std::exit(*code);
}

std::expected<int, std::string> App::run_loop() { return state_->backend->run_loop(); }

}  // namespace webview
