#pragma once
// What the one-time legacy clean-up removes, one step per kind of leftover.
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system/system_library.hpp"

namespace tessavondri {

struct LegacyFolders {
  std::filesystem::path data;
  std::filesystem::path local_data;
  std::filesystem::path log;
  std::filesystem::path provider;  // the old passkey provider's own folder
};

// The error's text is for debugging only; a failed step is reported by name.
struct CleanupStep {
  std::string_view name;
  std::function<std::expected<void, std::string>()> action;
};

// Runs every step, whatever the ones before returned; the names of the
// failed steps in list order.
std::vector<std::string_view> run_cleanup_steps(std::span<const CleanupStep> steps);

// A file that is already gone counts as removed.
std::expected<void, std::string> remove_file_if_present(const std::filesystem::path& path);

std::expected<void, std::string> remove_debug_logging_flag(const std::filesystem::path& data_folder);

// Removes the folder and everything in it; symbolic links, the folder itself
// included, are removed as links, never followed. Entries that vanish meanwhile
// count as removed.
std::expected<void, std::string> remove_log_folder(const std::filesystem::path& log_folder);

// Removes the two session files, then the folder only when nothing else is
// left in it. A link in the folder's place is removed as a link. The folder
// above is never touched.
std::expected<void, std::string> remove_passkey_provider_files(const std::filesystem::path& provider_folder);

// The four steps in the order they run. The registration step loads
// webauthn.dll through `load_library` for its own run only.
std::vector<CleanupStep> legacy_cleanup_steps(const LegacyFolders& folders, sys::SystemLibraryLoader load_library);

}  // namespace tessavondri
