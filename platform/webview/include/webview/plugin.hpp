#pragma once
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "webview/acl.hpp"
#include "webview/app.hpp"
#include "webview/page.hpp"

namespace webview {

struct Invocation;

// A plug-in's commands reach the app as "plugin:<plugin>|<command>".
inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

struct PluginCommandName {
  std::string_view plugin;
  std::string_view command;  // empty when the name has no '|'
};

std::string plugin_command_name(std::string_view plugin, std::string_view command);
// Nothing unless `name` starts with the prefix.
std::optional<PluginCommandName> parse_plugin_command_name(std::string_view name);

// Called on the main thread; replies through the invocation's resolver, now
// or later from any thread.
using CommandHandler = std::function<void(Invocation)>;

struct Plugin {
  std::string name;
  const acl::PermissionManifest* manifest = nullptr;
  std::map<std::string, CommandHandler, std::less<>> commands;
  std::optional<std::string> page_script;
  std::function<std::expected<void, std::string>(AppHandle)> setup;
  // Main thread: `page` and the window's earlier documents are gone; drop
  // what they started.
  std::function<void(const PageRef& page)> page_ended;
};

// Every command the plug-in answers has a permission in its manifest, and
// every command the manifest names is answered (of a built-in module's
// manifest, only the first holds). A plug-in without a manifest passes.
std::expected<void, std::string> check_manifest(const Plugin& plugin);

}  // namespace webview
