#include "installer.hpp"

#include "update_kit/release_store.hpp"
#include "update_kit/unpack.hpp"

namespace webview::plugins::updater {
namespace fs = std::filesystem;

std::string_view package_file_name() { return "package.tar.gz"; }

std::expected<AfterInstall, std::string> install_package(const fs::path& package, const fs::path& program_dir) {
  const fs::path link = program_dir.parent_path() / "current";
  std::error_code ec;
  if (!fs::is_symlink(link, ec) || !fs::equivalent(link, program_dir, ec))
    return std::unexpected("this installation cannot be updated in place: " + link.string() +
                           " is not a link to the running program's folder");
  update_kit::ReleaseStore store(program_dir.parent_path());
  auto staging = store.stage();
  if (!staging) return std::unexpected(staging.error());
  if (auto ok = update_kit::unpack_tar_gz(package, staging->path()); !ok) return std::unexpected(ok.error());
  if (auto release = store.commit(std::move(*staging)); !release) return std::unexpected(release.error());
  store.prune(program_dir);
  return AfterInstall::KeepRunning;
}

}  // namespace webview::plugins::updater
