#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace sys {

// The user's roaming application-data folder (FOLDERID_RoamingAppData on
// Windows, the XDG data home here).
std::expected<std::filesystem::path, std::string> roaming_app_data_dir();

// The user's local application-data folder (FOLDERID_LocalAppData on Windows,
// the XDG data home here).
std::expected<std::filesystem::path, std::string> local_app_data_dir();

// The user's own temporary folder: TMPDIR when set, otherwise the XDG cache
// home, never the shared /tmp.
std::expected<std::filesystem::path, std::string> user_temp_dir();

}  // namespace sys
