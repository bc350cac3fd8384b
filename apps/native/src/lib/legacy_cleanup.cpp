/*
 * Runs the one-time removal of an older build's leftovers. It resolves the folders from the app
 * handle and the known local app-data folder, and skips everything when the marker exists.
 * Otherwise it runs the steps and writes the marker only when none of them failed, then writes one
 * result line to stderr.
 */
#include "legacy_cleanup.hpp"

#include <unistd.h>

#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "legacy_cleanup_steps.hpp"
#include "system/known_folders.hpp"

namespace tessavondri {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnresolvedLine = "legacy cleanup: the app folders could not be resolved\n";
constexpr std::string_view kDoneLine = "legacy cleanup: done\n";
constexpr std::string_view kFailedPrefix = "legacy cleanup: failed: ";
constexpr std::string_view kMarkerStepName = "marker";

void write_line(std::string_view line) {
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

// Stops at the first folder that cannot be resolved and returns its error. The provider folder is
// Tessavondri/PasskeyProvider under the local app-data folder.
std::expected<LegacyFolders, std::string> resolve_folders(const webview::AppHandle& app) {
  auto data = app.app_data_dir();
  if (!data) return std::unexpected(data.error());
  auto log = app.app_log_dir();
  if (!log) return std::unexpected(log.error());
  auto local_data = app.app_local_data_dir();
  if (!local_data) return std::unexpected(local_data.error());
  auto local_known = sys::local_app_data_dir();
  if (!local_known) return std::unexpected(local_known.error());
  return LegacyFolders{*data, *local_data, *log, *local_known / "Tessavondri" / "PasskeyProvider"};
}

std::expected<void, std::string> write_marker(const fs::path& local_data) {
  std::error_code error;
  fs::create_directories(local_data, error);
  if (error) return std::unexpected(local_data.string() + ": " + error.message());
  // Opening with trunc and closing at once leaves an empty file, and a failure to open or to close
  // both show as fail() after close.
  std::ofstream marker(local_data / kCleanupMarkerName, std::ios::binary | std::ios::trunc);
  marker.close();
  if (marker.fail()) return std::unexpected("cannot write " + (local_data / kCleanupMarkerName).string());
  return {};
}

// Joins the names with commas, so "log folder" and "marker" give "legacy cleanup: failed: log
// folder, marker".
std::string failed_line(const std::vector<std::string_view>& names) {
  std::string line(kFailedPrefix);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) line += ", ";
    line += names[i];
  }
  line += '\n';
  return line;
}

}  // namespace

void run_legacy_cleanup(webview::AppHandle app, const sys::SystemLibraryLoader& load_library) {
  auto folders = resolve_folders(app);
  if (!folders) {
    write_line(kUnresolvedLine);
    return;
  }
  // A marker whose metadata cannot be read counts as absent.
  std::error_code unreadable;
  if (fs::exists(folders->local_data / kCleanupMarkerName, unreadable)) return;

  auto failed = run_cleanup_steps(legacy_cleanup_steps(*folders, load_library));
  // The marker counts as a step of its own, so a failed write reports "marker" and the next run
  // repeats every step.
  if (failed.empty() && !write_marker(folders->local_data)) failed.push_back(kMarkerStepName);
  write_line(failed.empty() ? std::string(kDoneLine) : failed_line(failed));
}

}  // namespace tessavondri
