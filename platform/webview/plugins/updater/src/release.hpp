#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update_kit/fetch.hpp"
#include "webview/semver.hpp"

namespace webview::plugins::updater {

// What the update server offers for one platform.
struct Release {
  SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;  // a minisign signature file, Base64-encoded
};

// Reads the server's answer: 204 means no update; otherwise a JSON object
// with `version`, `notes` and `pub_date`, and either `platforms` keyed by
// `platform` ("linux-x86_64") holding `url` and `signature`, or those two at
// the top. Nothing when the version is not newer than `current`.
std::expected<std::optional<Release>, std::string> read_release(const update_kit::Answer& answer,
                                                                std::string_view platform, const SemVer& current);

}  // namespace webview::plugins::updater
