#include "provider.hpp"

#include "update_kit/release_store.hpp"
#include "webview/app.hpp"
#include "webview/context.hpp"

namespace webview::plugins::ota {

void Provider::prepare(AppHandle& app) {
  state_->embedded->prepare(app);
  auto local = app.app_local_data_dir();
  auto root = local ? std::expected<std::filesystem::path, std::string>(*local / "ota")
                    : std::unexpected("the app's local data folder is unknown: " + local.error());
  state_->prepared(root, app.package_info().version);
  if (!root) return;
  if (auto release = update_kit::ReleaseStore(*root).current()) {
    if (auto bundle = open_bundle(*release, app.package_info().version)) state_->set_bundle(std::move(*bundle));
  }
}

std::optional<std::vector<std::uint8_t>> Provider::find_asset(std::string_view key) const {
  if (auto bundle = state_->bundle()) {
    if (auto bytes = bundle->read(key)) return bytes;
  }
  return state_->embedded->find_asset(key);
}

}  // namespace webview::plugins::ota
