/*
 * Builds the settings of the updater and ota-updater plug-ins as JSON objects keyed by plug-in
 * name; both use the download host and the same public key.
 */
#include "config/plugin_settings.hpp"

#include "config/build_settings.hpp"
#include "config/product.hpp"

namespace tessavondri {

std::string update_endpoint() {
  // The {{target}}, {{arch}} and {{current_version}} placeholders are left in the URL as literal
  // text.
  return "https://" + std::string(kDownloadHost) + "/update/{{target}}-{{arch}}/{{current_version}}";
}

webview::PluginConfig build_plugin_settings() {
  using webview::Json;
  webview::PluginConfig plugins;

  Json updater = Json::object();
  updater["endpoints"] = Json::array({update_endpoint()});
  updater["pubkey"] = std::string(kUpdatePublicKey);
  plugins.entries.emplace("updater", std::move(updater));

  Json ota = Json::object();
  ota["appSlug"] = std::string(kProductSlug);
  ota["orgSlug"] = std::string(kProductSlug);
  ota["cdnHost"] = std::string(kDownloadHost);
  ota["channel"] = std::string(kOtaChannel);
  ota["pubkey"] = std::string(kUpdatePublicKey);
  plugins.entries.emplace("ota-updater", std::move(ota));

  return plugins;
}

}  // namespace tessavondri
