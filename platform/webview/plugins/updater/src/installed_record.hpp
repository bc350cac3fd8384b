#pragma once
// What the updater last installed: the version and the signing time its
// signature stated, kept in the updater's folder so that an older signed
// package offered again is refused after a restart too.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "webview/semver.hpp"

namespace webview::plugins::updater {

struct InstalledRecord {
  SemVer version;
  std::optional<std::int64_t> signed_at;
};

// Nothing when no readable record is there.
std::optional<InstalledRecord> read_installed(const std::filesystem::path& folder);
std::expected<void, std::string> write_installed(const std::filesystem::path& folder, const InstalledRecord& record);

// The signing time an offered package must not precede. An install that has
// not taken effect in the running program (it runs from the next start, or
// its installer failed) may be offered again with the same signature.
std::optional<std::int64_t> replay_bound(const std::optional<InstalledRecord>& record, const SemVer& running);

}  // namespace webview::plugins::updater
