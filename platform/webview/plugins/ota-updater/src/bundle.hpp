#pragma once
// An installed web bundle: a release folder holding "files" (the bundle's
// tree, served as it is) and "release.json" ({"version", "native_version"}).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update_kit/unique_fd.hpp"
#include "webview/semver.hpp"

namespace webview::plugins::ota {

struct Bundle {
  SemVer version;
  update_kit::UniqueFd files;  // the "files" folder, held open

  // The content of the regular file at `key` ("/" + path), resolved without
  // ever leaving the files folder; nothing when it is not there.
  std::optional<std::vector<std::uint8_t>> read(std::string_view key) const;
};

// The bundle in `release`, when it was installed for this native version
// (bundles are published per native build).
std::expected<std::shared_ptr<const Bundle>, std::string> open_bundle(const std::filesystem::path& release,
                                                                      const SemVer& native_version);

// Writes the record of a staged bundle.
std::expected<void, std::string> write_release_record(const std::filesystem::path& release, const SemVer& version,
                                                      const SemVer& native_version);

}  // namespace webview::plugins::ota
