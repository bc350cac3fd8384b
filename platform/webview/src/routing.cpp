// Where what a page sends goes: its commands to the app's handler or to a
// plug-in the command authority lets it reach, its app-scheme requests to
// the embedded files.
#include "app_state.hpp"
#include "system/panic.hpp"
#include "webview/plugin.hpp"

namespace webview {

// Joins the prefix, plugin name, "|" and command: plugin "fs" and command "read" give the prefix
// followed by "fs|read".
std::string plugin_command_name(std::string_view plugin, std::string_view command) {
  return std::string(kPluginCommandPrefix) + std::string(plugin) + "|" + std::string(command);
}

std::optional<PluginCommandName> parse_plugin_command_name(std::string_view name) {
  if (!name.starts_with(kPluginCommandPrefix)) return std::nullopt;
  const std::string_view rest = name.substr(kPluginCommandPrefix.size());
  const auto bar = rest.find('|');
  // Without a "|" the whole rest is the plugin name and the command name is empty.
  if (bar == std::string_view::npos) return PluginCommandName{rest, {}};
  return PluginCommandName{rest.substr(0, bar), rest.substr(bar + 1)};
}

namespace detail {

void AppState::handle_invocation(IncomingInvocation call) {
  // The resolver is made before any check, so every exit, a thrown handler included, ends in an
  // answer to the page.
  Resolver resolver(call.command, std::move(call.reply));
  // Null arguments become an empty object; any other non-object is rejected.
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
  // Stamps the sender's current document so handlers can tie what they start to that page.
  invocation.document = document_of(invocation.window_label);
  try {
    if (invocation.command.starts_with(kPluginCommandPrefix)) {
      route_plugin_command(std::move(invocation));
      return;
    }
    // A handler returning true claims the call; false falls through to "not found".
    if (invoke_handler && invoke_handler(invocation)) return;
    invocation.resolver.reject(command_not_found_text(invocation.command));
  } catch (...) {
    // The resolver's last copy rejects the call once it is gone.
    sys::report_escaped(std::current_exception(), "command handler");
  }
}

void AppState::route_plugin_command(Invocation invocation) {
  const std::string& name = invocation.command;
  // Access is checked before any plugin is looked up, so a denied command is reported as not
  // allowed even when no plugin answers it.
  auto access = acl::resolve_command_access(context.command_authority, name, invocation.window_label,
                                            invocation.webview_label, invocation.origin);
  if (!access) {
    invocation.resolver.reject("Command " + name + " not allowed by ACL");
    return;
  }
  // Dereferencing is sound because the caller has checked the prefix, and parsing fails only
  // without it.
  const auto [plugin_name, command_name] = *parse_plugin_command_name(name);
  for (const Plugin& plugin : plugins) {
    if (plugin.name != plugin_name) continue;
    auto it = plugin.commands.find(command_name);
    // Only the first plugin with a matching name is consulted; if it lacks the command, the call
    // is not found.
    if (it == plugin.commands.end()) break;
    // Scopes come from the command authority for this plugin and the access just granted.
    invocation.scopes = acl::scopes_for(context.command_authority, plugin_name, *access);
    it->second(std::move(invocation));
    return;
  }
  invocation.resolver.reject(command_not_found_text(name));
}

std::expected<ServedAsset, std::string> AppState::serve(std::string_view path) const {
  // Pages are served with the configured policy when one is set.
  return serve_app_request(*context.assets, path, context.config.app.security.csp);
}

}  // namespace detail

}  // namespace webview
