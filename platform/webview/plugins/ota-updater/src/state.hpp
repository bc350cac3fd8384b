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

namespace webview::plugins::ota_updater {

struct State {
  std::unique_ptr<AssetProvider> embedded;
  Json settings;  // plugins.ota-updater
  OtaOptions options;
  // Held while the bundle in use changes; never across a download.
  std::mutex applying;

  // Set once by the provider's prepare, before any command runs.
  void prepared(std::expected<std::filesystem::path, std::string> root, SemVer native_version);

  std::shared_ptr<const Bundle> bundle() const;
  void set_bundle(std::shared_ptr<const Bundle> bundle);
  // The signing time of the bundle in use, or else of one set aside.
  std::optional<std::int64_t> installed_signed_at() const;
  // Stops serving `broken` (when it is still in use) for the embedded
  // files, here and at later starts.
  void set_aside(const std::shared_ptr<const Bundle>& broken, std::string_view reason);
  // The signing time of a bundle set aside at an earlier start.
  void remember_set_aside(std::optional<std::int64_t> signed_at);
  std::optional<std::string> channel() const;
  void set_channel(std::optional<std::string> channel);
  // The folder of the installed bundles, under the app's local data.
  std::expected<std::filesystem::path, std::string> root() const;
  SemVer native_version() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const Bundle> bundle_;
  std::optional<std::int64_t> set_aside_signed_at_;
  std::optional<std::string> channel_;
  std::expected<std::filesystem::path, std::string> root_ =
      std::unexpected(std::string("the over-the-air updater was not set up"));
  SemVer native_version_;
};

}  // namespace webview::plugins::ota_updater
