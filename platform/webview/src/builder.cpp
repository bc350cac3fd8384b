#include "webview/builder.hpp"

#include <cstdlib>

#include "app_state.hpp"
#include "system/panic.hpp"
#include "webview/modules.hpp"

namespace webview {

namespace detail {

void AppState::handle_invocation(IncomingInvocation call) {
  Resolver resolver(call.command, std::move(call.reply));
  if (!call.args.is_null() && !call.args.is_object()) {
    resolver.reject("command " + call.command + " expects its arguments as a JSON object");
    return;
  }
  Invocation invocation{std::move(call.command),
                        call.args.is_null() ? Json::object() : std::move(call.args),
                        std::move(call.window_label),
                        std::move(call.webview_label),
                        std::move(call.origin),
                        AppHandle(self.lock()),
                        resolver,
                        {},
                        0};
  invocation.document = document_of(invocation.window_label);
  try {
    if (invocation.command.starts_with("plugin:")) {
      route_plugin_command(std::move(invocation));
      return;
    }
    if (invoke_handler && invoke_handler(invocation)) return;
    invocation.resolver.reject(command_not_found_text(invocation.command));
  } catch (...) {
    // The resolver's last copy rejects the call once it is gone.
    sys::report_escaped(std::current_exception(), "command handler");
  }
}

void AppState::route_plugin_command(Invocation invocation) {
  const std::string& name = invocation.command;
  auto access = acl::resolve_command_access(context.command_authority, name, invocation.window_label,
                                            invocation.webview_label, invocation.origin);
  if (!access) {
    invocation.resolver.reject("Command " + name + " not allowed by ACL");
    return;
  }
  const std::string_view body = std::string_view(name).substr(7);
  const auto bar = body.find('|');
  const std::string_view plugin_name = body.substr(0, bar);
  const std::string_view command_name = bar == std::string_view::npos ? std::string_view() : body.substr(bar + 1);
  for (const Plugin& plugin : plugins) {
    if (plugin.name != plugin_name) continue;
    auto it = plugin.commands.find(command_name);
    if (it == plugin.commands.end()) break;
    invocation.scopes = acl::scopes_for(context.command_authority, plugin_name, *access);
    it->second(std::move(invocation));
    return;
  }
  invocation.resolver.reject(command_not_found_text(name));
}

std::expected<ServedAsset, std::string> AppState::serve(std::string_view path) const {
  return serve_app_request(*context.assets, path, context.config.app.security.csp);
}

}  // namespace detail

// The framework's built-in modules come first, as its defaults.
Builder::Builder() : plugins_(modules::builtin_plugins()) {}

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
  if (!context.assets) return std::unexpected(std::string("the context has no asset provider"));
  auto state = std::make_shared<detail::AppState>();
  state->self = state;
  state->context = std::move(context);
  state->backend = backend_;
  state->plugins = plugins_;
  state->invoke_handler = invoke_handler_;
  if (!state->backend) return std::unexpected(std::string("no windowing backend is set"));
  if (auto ok = state->backend->initialize(*state); !ok) return std::unexpected(ok.error());

  AppHandle handle(state);
  state->context.assets->prepare(handle);
  for (const Plugin& plugin : state->plugins) {
    if (!plugin.setup) continue;
    if (auto ok = plugin.setup(handle); !ok)
      return std::unexpected("plugin " + plugin.name + " failed to set up: " + ok.error());
  }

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
  std::exit(*code);
}

std::expected<int, std::string> App::run_loop() { return state_->backend->run_loop(); }

}  // namespace webview
