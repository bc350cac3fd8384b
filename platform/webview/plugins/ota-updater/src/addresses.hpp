#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "webview/json.hpp"

namespace webview::plugins::ota_updater {

struct Settings {
  std::string app_slug;
  std::string org_slug;
  std::string cdn_host;
  std::optional<std::string> channel;  // an empty text counts as none
  std::optional<std::string> pubkey;
};

// The members of plugins.ota-updater; appSlug, orgSlug and cdnHost are needed.
std::expected<Settings, std::string> read_settings(const Json& settings);

// "https://<cdnHost>/update/<org>/<app>/manifest/<current>?channel=over-the-air[-<channel>]"
std::string check_address(const Settings& settings, std::string_view current_version,
                          const std::optional<std::string>& channel, bool plain_http = false);

// "https://<cdnHost>/download/<org>/<app>/latest/ota-dist.tar.gz?channel=..."
std::string download_address(const Settings& settings, const std::optional<std::string>& channel,
                             bool plain_http = false);

}  // namespace webview::plugins::ota_updater
