#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "update_kit/unpack.hpp"

namespace webview::plugins::updater {

enum class AfterInstall { KeepRunning, ExitApp };

// The name the downloaded package is stored under.
std::string_view package_file_name();

// Hands a verified package to this platform's installer. On Linux the
// package is a tar.gz of the program's files: it is unpacked beside the
// program's folder, which the link "current" next to it names, and the link
// is switched to it; the new version runs from the next start. On Windows it
// is the NSIS installer, started on its own; the app then exits so that the
// installer can replace the program.
std::expected<AfterInstall, std::string> install_package(const std::filesystem::path& package,
                                                         const std::filesystem::path& program_dir,
                                                         const update_kit::UnpackLimits& limits);

// Removes what an install killed half-way left beside the program.
void remove_abandoned_install(const std::filesystem::path& program_dir);

}  // namespace webview::plugins::updater
