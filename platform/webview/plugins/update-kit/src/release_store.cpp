/*
 * Keeps unpacked releases in one root folder and points the "current" link at the one in use.
 * stage() makes a uniquely named ".staging-" folder, owned by a Staging object that removes it
 * when dropped. commit() fsyncs that tree and renames it to "release-" plus the same suffix. It
 * then builds a ".current-" link with that suffix and renames the link over "current", so
 * "current" only ever names a complete release. prune() clears the leftovers of interrupted
 * commits and every other release.
 */
#include "update_kit/release_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "update_kit/unique_fd.hpp"

namespace update_kit {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kLinkPrefix = ".current-";
constexpr std::string_view kReleasePrefix = "release-";
constexpr const char* kCurrent = "current";

bool sync_path(const fs::path& path) {
  // With O_NOFOLLOW, opening a symlink fails, so this never syncs what a link points to. A failed
  // open or fsync returns false.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd && fsync(fd.get()) == 0;
}

bool sync_tree(const fs::path& top) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    // Symlinks and other file types are skipped. The top folder is synced last, after everything
    // below it.
    if ((type == fs::file_type::regular || type == fs::file_type::directory) && !sync_path(it->path())) return false;
  }
  return !ec && sync_path(top);
}

}  // namespace

// The moved-from object is left with an empty path, so its destructor removes nothing.
Staging::Staging(Staging&& other) noexcept : path_(std::exchange(other.path_, {})) {}

Staging::~Staging() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

std::optional<fs::path> ReleaseStore::current() const {
  std::error_code ec;
  const std::string name = fs::read_symlink(root_ / kCurrent, ec).string();
  // Only a single name inside the root is accepted. For example, "release-Ab3xYz" passes, while
  // "..", "/abs" and "a/b" are rejected.
  if (ec || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const fs::path dir = root_ / name;
  // symlink_status is used so that a name which is itself a link to a folder is rejected.
  if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return std::nullopt;
  return dir;
}

std::expected<Staging, std::string> ReleaseStore::stage() const {
  std::error_code ec;
  fs::create_directories(root_, ec);
  std::string pattern = (root_ / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (ec || !mkdtemp(pattern.data())) return std::unexpected("the update folder could not be made: " + root_.string());
  return Staging(fs::path(pattern));
}

std::expected<fs::path, std::string> ReleaseStore::commit(Staging staging) const {
  const std::string disk_error = "the update could not be written to disk: " + root_.string();
  if (!sync_tree(staging.path_)) return std::unexpected(disk_error);
  // The suffix that mkdtemp chose is kept. For example, ".staging-Ab3xYz" becomes "release-Ab3xYz"
  // with the link ".current-Ab3xYz".
  const std::string suffix = staging.path_.filename().string().substr(kStagingPrefix.size());
  const std::string name = std::string(kReleasePrefix) + suffix;
  const std::string link = std::string(kLinkPrefix) + suffix;

  UniqueFd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root || renameat(root.get(), staging.path_.filename().c_str(), root.get(), name.c_str()) != 0)
    return std::unexpected(disk_error);
  // From here a failure drops the release, which "current" never named.
  staging.path_ = root_ / name;
  // Removes a temporary link left with the same name by an earlier attempt; a failure here is
  // ignored.
  unlinkat(root.get(), link.c_str(), 0);
  // The root is synced after the link is made, so the link is on disk before the rename makes it
  // "current".
  if (symlinkat(name.c_str(), root.get(), link.c_str()) != 0 || fsync(root.get()) != 0 ||
      renameat(root.get(), link.c_str(), root.get(), kCurrent) != 0) {
    unlinkat(root.get(), link.c_str(), 0);
    return std::unexpected(disk_error);
  }
  fsync(root.get());
  // Emptying the path keeps Staging's destructor from removing the committed release.
  return std::exchange(staging.path_, {});
}

void ReleaseStore::prune(const fs::path& keep) const {
  const auto current_dir = current();
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool leftover = name.starts_with(kStagingPrefix) || name.starts_with(kLinkPrefix);
    std::error_code same;
    const bool old_release = name.starts_with(kReleasePrefix) && it->path() != current_dir &&
                             !(!keep.empty() && fs::equivalent(it->path(), keep, same));
    std::error_code ignored;
    if (leftover || old_release) fs::remove_all(it->path(), ignored);
  }
}

}  // namespace update_kit
