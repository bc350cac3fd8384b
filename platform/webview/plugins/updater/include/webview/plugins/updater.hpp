#pragma once
#include <cstdint>
#include <filesystem>

#include "update_kit/fetch.hpp"
#include "update_kit/unpack.hpp"
#include "webview/plugin.hpp"

namespace webview::plugins {

struct UpdaterOptions {
  update_kit::FetchPolicy fetch;
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
  update_kit::UnpackLimits unpack{std::uint64_t{2} << 30, std::uint64_t{1} << 30};
  // The running program's folder; empty means the folder of the program file.
  std::filesystem::path program_dir;
};

// The "updater" plug-in: signed application updates from the endpoints and
// under the key of `plugins.updater`.
Plugin updater_plugin(UpdaterOptions options = {});

}  // namespace webview::plugins
