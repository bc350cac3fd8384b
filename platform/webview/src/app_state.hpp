#pragma once
#include <memory>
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

 private:
  void route_plugin_command(Invocation invocation);
};

}  // namespace webview::detail
