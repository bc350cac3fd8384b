/*
 * Puts the current bundle in front of the embedded assets. prepare finds the ota folder under the
 * app's local data, gives it and the native version to State, clears abandoned staging, and loads
 * the current release if it fits this native version. When there is none, it only remembers the
 * signing time of a release that was set aside. Lookups try the bundle first and fall back to the
 * embedded provider.
 */
#include "provider.hpp"

#include "update_kit/release_store.hpp"
#include "webview/app.hpp"
#include "webview/context.hpp"

namespace webview::plugins::ota_updater {

void Provider::prepare(AppHandle& app) {
  state_->embedded->prepare(app);
  auto local = app.app_local_data_dir();
  auto root = local ? std::expected<std::filesystem::path, std::string>(*local / "ota")
                    : std::unexpected("the app's local data folder is unknown: " + local.error());
  // The root is stored even when it is an error, so later checks and applies report why it is
  // missing.
  state_->prepared(root, app.package_info().version);
  if (!root) return;
  const update_kit::ReleaseStore store(*root);
  store.remove_abandoned();
  if (auto release = store.current()) {
    if (auto bundle = open_bundle(*release, app.package_info().version)) state_->set_bundle(std::move(*bundle));
  } else if (auto aside = store.set_aside()) {
    if (auto bundle = open_bundle(*aside, app.package_info().version)) state_->remember_set_aside((*bundle)->signed_at);
  }
}

std::optional<std::vector<std::uint8_t>> Provider::find_asset(std::string_view key) const {
  if (auto bundle = state_->bundle()) {
    auto bytes = bundle->read(key, state_->options.unpack.max_file_bytes);
    // A file the bundle lacks just falls through to the embedded one; a read error also sets the
    // whole bundle aside before falling through.
    if (bytes && *bytes) return std::move(**bytes);
    if (!bytes) state_->set_aside(bundle, bytes.error());
  }
  return state_->embedded->find_asset(key);
}

std::optional<AssetBody> Provider::open_asset(std::string_view key) const {
  if (auto bundle = state_->bundle()) {
    auto file = bundle->open(key);
    if (file && *file) return AssetBody(std::move(**file));
    if (!file) state_->set_aside(bundle, file.error());
  }
  return state_->embedded->open_asset(key);
}

}  // namespace webview::plugins::ota_updater
