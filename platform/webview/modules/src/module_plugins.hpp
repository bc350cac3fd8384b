#pragma once
#include <expected>
#include <string>

#include "webview/invoke.hpp"
#include "webview/plugin.hpp"

namespace webview::modules {

using Answer = std::expected<Json, std::string>;

// A command answered at once, on the main thread, with what `f` returns.
inline CommandHandler answered(Answer (*f)(const Invocation&)) {
  return [f](Invocation inv) { inv.resolver.reply(f(inv)); };
}

Plugin app_module();
Plugin event_module();
Plugin path_module();
Plugin resources_module();
Plugin webview_module();
Plugin window_module();

}  // namespace webview::modules
