#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "webview/backend.hpp"
#include "webview/builder.hpp"
#include "webview/context.hpp"
#include "webview/plugin.hpp"

namespace webview::detail {

// The one state every AppHandle clone shares.
struct AppState final : BackendHost {
  GeneratedContext context;
  std::shared_ptr<Backend> backend;
  std::vector<Plugin> plugins;  // in registration order
  InvokeHandler invoke_handler;
  ResourceTable resources;
  std::shared_ptr<BodyChannel> bodies = std::make_shared<BodyChannel>();
  std::weak_ptr<AppState> self;

  void handle_invocation(IncomingInvocation call) override;
  std::expected<ServedAsset, std::string> serve(std::string_view path) const override;
  std::shared_ptr<BodyChannel> body_channel() const override { return bodies; }
  void document_committed(std::string_view window_label) override;
  void window_closed(std::string_view window_label) override;

  // Main thread: the number of the window's current document.
  std::uint64_t document_of(std::string_view window_label) const;

 private:
  void route_plugin_command(Invocation invocation);
  void end_page(const PageRef& page);

  // Main thread only; a window counts from 0 until it first commits.
  std::map<std::string, std::uint64_t, std::less<>> documents_;
};

}  // namespace webview::detail
