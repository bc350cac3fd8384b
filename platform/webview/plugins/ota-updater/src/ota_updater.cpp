/*
 * Wires the updater into the app. The constructor moves the context's asset provider into a shared
 * State, copies the plugins.ota-updater settings and the options, seeds the channel from the
 * settings, and installs a Provider over the same State. plugin() exposes three commands that all
 * hold that State. check_for_updates and apply_update run on a detached blocking task, so network
 * and disk work stays off the thread that received the call; set_channel answers at once.
 */
#include "webview/plugins/ota_updater.hpp"
#include "webview/manifests.hpp"

#include "addresses.hpp"
#include "apply.hpp"
#include "provider.hpp"
#include "webview/invoke.hpp"
#include "webview/runtime.hpp"

namespace webview::plugins {

OtaUpdater::OtaUpdater(GeneratedContext& context, OtaOptions options) : state_(std::make_shared<ota_updater::State>()) {
  state_->embedded = std::move(context.assets);
  if (const Json* settings = context.config.plugins.lookup("ota-updater")) state_->settings = *settings;
  state_->options = std::move(options);
  // Invalid settings leave the channel unset here; their error comes back later from any check or
  // apply.
  if (auto settings = ota_updater::read_settings(state_->settings)) state_->set_channel(settings->channel);
  context.assets = std::make_unique<ota_updater::Provider>(state_);
}

Plugin OtaUpdater::plugin() const {
  Plugin plugin;
  plugin.name = "ota-updater";
  plugin.manifest = &manifests::ota_updater_manifest();
  plugin.commands["check_for_updates"] = [state = state_](Invocation inv) {
    rt::Runtime::shared().spawn_blocking_detached([state, inv = std::move(inv)] {
      auto offer = ota_updater::check_offer(*state);
      if (!offer) {
        inv.resolver.reject(offer.error());
        return;
      }
      if (!offer->version) {
        inv.resolver.resolve(nullptr);
        return;
      }
      // Both versions are sent so the page can show what it has and what is offered.
      inv.resolver.resolve({{"version", offer->version->to_string()}, {"currentVersion", offer->current.to_string()}});
    });
  };
  plugin.commands["apply_update"] = [state = state_](Invocation inv) {
    rt::Runtime::shared().spawn_blocking_detached([state, inv = std::move(inv)] {
      auto applied = ota_updater::apply_offer(*state);
      if (!applied) {
        inv.resolver.reject(applied.error());
        return;
      }
      if (!*applied) {
        inv.resolver.resolve(nullptr);
        return;
      }
      // The page hears the answer before it reloads onto the new bundle.
      inv.app.post_to_main([app = inv.app, resolver = inv.resolver, version = (*applied)->to_string()] {
        resolver.resolve({{"version", version}});
        (void)Window(app.state(), "main").reload();
      });
    });
  };
  plugin.commands["set_channel"] = [state = state_](Invocation inv) {
    auto channel = inv.arg<std::string>("channel");
    if (!channel) {
      inv.resolver.reject(channel.error());
      return;
    }
    // An empty text clears the channel, so the query goes back to plain "over-the-air".
    state->set_channel(channel->empty() ? std::nullopt : std::optional(*channel));
    inv.resolver.resolve(nullptr);
  };
  return plugin;
}

}  // namespace webview::plugins
