#include "legacy_cleanup_steps.hpp"

#include <system_error>

#include "legacy_cleanup_passkey_plugin.hpp"
#include "webauthn/loader.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::string> failure(const fs::path& path, const std::error_code& error) {
  return std::unexpected(path.string() + ": " + error.message());
}

// Removing what is already gone is no error for fs::remove, so another
// instance removing the same entries meanwhile does no harm.
std::expected<void, std::string> remove_tree(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // A file where a folder of the path should be is not a folder that is gone.
  if (status.type() == fs::file_type::not_found && error != std::errc::not_a_directory) return {};
  if (error) return failure(path, error);
  if (status.type() == fs::file_type::directory) {
    fs::directory_iterator entry(path, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error))
      if (auto removed = remove_tree(entry->path()); !removed) return removed;
    if (error && error != std::errc::no_such_file_or_directory) return failure(path, error);
  }
  fs::remove(path, error);
  if (error) return failure(path, error);
  return {};
}

std::expected<void, std::string> remove_folder_if_empty(const fs::path& folder) {
  std::error_code error;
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

std::expected<void, std::string> remove_log_folder(const fs::path& log_folder) { return remove_tree(log_folder); }

std::expected<void, std::string> remove_passkey_provider_files(const fs::path& provider_folder) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(provider_folder, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return failure(provider_folder, error);
  // The files are looked for only in a folder of our own, never through a link.
  if (status.type() == fs::file_type::symlink) return remove_file_if_present(provider_folder);
  if (status.type() != fs::file_type::directory)
    return failure(provider_folder, std::make_error_code(std::errc::not_a_directory));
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
       [load = std::move(load_library)] {
         // Freed when the step ends, whatever it found.
         const webauthn::LoadedApi webauthn = webauthn::load_api(load);
         return unregister_passkey_plugin(webauthn.table);
       }},
  };
}

}  // namespace tessavondri
