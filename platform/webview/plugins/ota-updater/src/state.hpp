#pragma once
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bundle.hpp"
#include "webview/assets.hpp"
#include "webview/json.hpp"
#include "webview/plugins/ota_updater.hpp"

namespace webview::plugins::ota {

struct State {
  std::unique_ptr<AssetProvider> embedded;
  Json settings;  // plugins.ota-updater
  OtaOptions options;
  std::mutex applying;  // one update at a time

  // Set once by the provider's prepare, before any command runs.
  void prepared(std::expected<std::filesystem::path, std::string> root, SemVer native_version);

  std::shared_ptr<const Bundle> bundle() const;
  void set_bundle(std::shared_ptr<const Bundle> bundle);
  std::optional<std::string> channel() const;
  void set_channel(std::optional<std::string> channel);
  // The folder of the installed bundles, under the app's local data.
  std::expected<std::filesystem::path, std::string> root() const;
  SemVer native_version() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Bundle> bundle_;
  std::optional<std::string> channel_;
  std::expected<std::filesystem::path, std::string> root_ =
      std::unexpected(std::string("the over-the-air updater was not set up"));
  SemVer native_version_;
};

}  // namespace webview::plugins::ota
