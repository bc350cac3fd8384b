#include "webview/plugins/ota_updater.hpp"

#include "provider.hpp"

namespace webview::plugins {

OtaUpdater::OtaUpdater(GeneratedContext& context) : state_(std::make_shared<ota::State>()) {
  state_->embedded = std::move(context.assets);
  if (const Json* settings = context.config.plugins.lookup("ota-updater")) state_->settings = *settings;
  context.assets = std::make_unique<ota::Provider>(state_);
}

Plugin OtaUpdater::plugin() const {
  Plugin plugin;
  plugin.name = "ota-updater";
  return plugin;
}

}  // namespace webview::plugins
