#pragma once
#include <expected>
#include <optional>
#include <string>

#include "state.hpp"
#include "webview/json.hpp"

namespace webview::plugins::ota_updater {

// The newer version the manifest offers, or nothing; with the version now in
// use as `current`.
struct Offer {
  std::optional<SemVer> version;
  SemVer current;
};
std::expected<Offer, std::string> check_offer(State& state);

// Downloads the offered bundle, verifies it against the configured key,
// unpacks it into a new release and makes that current; returns the version
// made current, or nothing when there was no newer one.
std::expected<std::optional<SemVer>, std::string> apply_offer(State& state);

}  // namespace webview::plugins::ota_updater
