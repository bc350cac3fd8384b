/*
 * Installs a Linux update into a release store in the folder above the program's. The store is
 * used only when the link "current" there points at the running folder. The package is unpacked
 * into a staged folder and committed as a new release, then the store is pruned with the running
 * folder passed along. The program keeps running.
 */
#include "installer.hpp"

#include "update_kit/release_store.hpp"
#include "update_kit/unpack.hpp"

namespace webview::plugins::updater {
namespace fs = std::filesystem;

std::string_view package_file_name() { return "package.tar.gz"; }

namespace {

// The folder of releases the program runs from, when "current" beside the
// program's folder names it.
std::expected<update_kit::ReleaseStore, std::string> updatable(const fs::path& program_dir) {
  const fs::path link = program_dir.parent_path() / "current";
  std::error_code ec;
  // A filesystem error sets ec and makes the check fail, so a missing link or unreadable folder
  // refuses the update rather than throwing.
  if (!fs::is_symlink(link, ec) || !fs::equivalent(link, program_dir, ec))
    return std::unexpected("this installation cannot be updated in place: " + link.string() +
                           " is not a link to the running program's folder");
  return update_kit::ReleaseStore(program_dir.parent_path());
}

}  // namespace

void remove_abandoned_install(const fs::path& program_dir) {
  if (auto store = updatable(program_dir)) store->remove_abandoned();
}

std::expected<AfterInstall, std::string> install_package(const fs::path& package, const fs::path& program_dir,
                                                         const update_kit::UnpackLimits& limits) {
  auto store = updatable(program_dir);
  if (!store) return std::unexpected(store.error());
  auto staging = store->stage();
  if (!staging) return std::unexpected(staging.error());
  // Unpacking within the size limits finishes before commit, so a failed or oversized archive
  // never becomes a release.
  if (auto ok = update_kit::unpack_tar_gz(package, staging->path(), limits); !ok) return std::unexpected(ok.error());
  if (auto release = store->commit(std::move(*staging)); !release) return std::unexpected(release.error());
  store->prune(program_dir);
  return AfterInstall::KeepRunning;
}

}  // namespace webview::plugins::updater
