#pragma once
#include <memory>

#include "state.hpp"

namespace webview::plugins::ota_updater {

// The provider start-up puts in front of the embedded table: files of the
// current bundle, as they are stored, and the embedded table for the rest.
// Bundle files are opened to be read as they are sent; only what is asked for
// whole is read whole, within the per-file limit. Listing and page digests
// are the embedded table's.
class Provider final : public AssetProvider {
 public:
  explicit Provider(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Also picks up the bundle that is current on disk, when it is valid.
  void prepare(AppHandle& app) override;
  std::optional<std::vector<std::uint8_t>> find_asset(std::string_view key) const override;
  std::optional<AssetBody> open_asset(std::string_view key) const override;
  std::vector<StoredAsset> list_assets() const override { return state_->embedded->list_assets(); }
  std::vector<ContentDigest> digests_for_page(std::string_view key) const override {
    return state_->embedded->digests_for_page(key);
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace webview::plugins::ota_updater
