#pragma once
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "webview/acl.hpp"
#include "webview/app.hpp"
#include "webview/page.hpp"

namespace webview {

struct Invocation;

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

}  // namespace webview
