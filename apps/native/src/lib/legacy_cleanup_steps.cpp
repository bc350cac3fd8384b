#include "legacy_cleanup_steps.hpp"

#include <system_error>

#include "legacy_cleanup_passkey_plugin.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const fs::path& path, const std::error_code& error) {
  return std::unexpected(path.string() + ": " + error.message());
}

std::expected<void, std::string> remove_folder_if_empty(const fs::path& folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return failure(folder, error);
  if (status.type() != fs::file_type::directory)
    return failure(folder, std::make_error_code(std::errc::not_a_directory));
  fs::remove(folder, error);
  if (!error || error == std::errc::directory_not_empty || error == std::errc::file_exists) return {};
  return failure(folder, error);
}

}  // namespace

std::vector<std::string_view> run_cleanup_steps(std::span<const CleanupStep> steps) {
  std::vector<std::string_view> failed;
  for (const CleanupStep& step : steps)
    if (!step.action()) failed.push_back(step.name);
  return failed;
}

std::expected<void, std::string> remove_file_if_present(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);  // an absent file is not an error here
  if (error) return failure(path, error);
  return {};
}

std::expected<void, std::string> remove_debug_logging_flag(const fs::path& data_folder) {
  return remove_file_if_present(data_folder / "debug-logging");
}

std::expected<void, std::string> remove_log_folder(const fs::path& log_folder) {
  std::error_code error;
  fs::remove_all(log_folder, error);
  if (error) return failure(log_folder, error);
  return {};
}

std::expected<void, std::string> remove_passkey_provider_files(const fs::path& provider_folder) {
  for (const char* name : {"session.dpapi", "session.tmp"})
    if (auto removed = remove_file_if_present(provider_folder / name); !removed) return removed;
  return remove_folder_if_empty(provider_folder);
}

std::vector<CleanupStep> legacy_cleanup_steps(const LegacyFolders& folders, sys::SystemLibraryLoader load_library) {
  return {
      {"debug-logging flag", [data = folders.data] { return remove_debug_logging_flag(data); }},
      {"log folder", [log = folders.log] { return remove_log_folder(log); }},
      {"passkey provider files", [provider = folders.provider] { return remove_passkey_provider_files(provider); }},
      {"passkey provider registration",
       [load = std::move(load_library)] { return unregister_passkey_plugin(load); }},
  };
}

}  // namespace tessavondri
