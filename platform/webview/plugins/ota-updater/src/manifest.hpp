#pragma once
// The over-the-air manifest: HTTP 204 when there is nothing for this
// channel, otherwise {"version": <semantic version>, "signature": <the
// bundle's minisign signature file, Base64-encoded>}.
#include <expected>
#include <optional>
#include <string>

#include "update_kit/fetch.hpp"
#include "webview/semver.hpp"

namespace webview::plugins::ota_updater {

struct Manifest {
  SemVer version;
  std::string signature;
};

std::expected<std::optional<Manifest>, std::string> read_manifest(const update_kit::Answer& answer);

}  // namespace webview::plugins::ota_updater
