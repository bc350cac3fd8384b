#pragma once
// An installed web bundle: a release folder holding "files" (the bundle's
// tree, served as it is) and "release.json" ({"version", "native_version",
// and "signed_at" when its signature told when it was made}).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update_kit/unique_fd.hpp"
#include "webview/assets.hpp"
#include "webview/semver.hpp"

namespace webview::plugins::ota_updater {

struct Bundle {
  SemVer version;
  std::optional<std::int64_t> signed_at;  // unix seconds
  std::filesystem::path release;
  update_kit::UniqueFd files;  // the "files" folder, held open

  // The regular file at `key` ("/" + path), opened without ever leaving the
  // files folder: nothing when the bundle has no such file, an error when it
  // has one that cannot be opened.
  std::expected<std::optional<AssetFile>, std::string> open(std::string_view key) const;
  // That file's content, and an error too when it cannot be read whole
  // within `max_bytes`.
  std::expected<std::optional<std::vector<std::uint8_t>>, std::string> read(std::string_view key,
                                                                             std::uint64_t max_bytes) const;
};

// The bundle in `release`, when it was installed for this native version
// (bundles are published per native build).
std::expected<std::shared_ptr<const Bundle>, std::string> open_bundle(const std::filesystem::path& release,
                                                                      const SemVer& native_version);

struct ReleaseRecord {
  SemVer version;
  SemVer native_version;
  std::optional<std::int64_t> signed_at;
};

// Writes the record of a staged bundle.
std::expected<void, std::string> write_release_record(const std::filesystem::path& release,
                                                      const ReleaseRecord& record);

}  // namespace webview::plugins::ota_updater
