/*
 * Keeps releases as sibling folders in the root and selects one through links that hold a bare
 * folder name. commit keeps a fixed order: sync every file and folder of the staged tree, rename
 * the staging folder to a release name, make a temporary link, sync the root, then rename that
 * link over "current". Thus "current" names either the old release or a fully written new one. If
 * the switch fails, the renamed folder is removed by the Staging destructor. remove_abandoned and
 * prune clear what killed runs left, matched by the prefixes below.
 */
#include "update_kit/release_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include "update_kit/unique_fd.hpp"

namespace update_kit {
namespace fs = std::filesystem;
namespace {

// The three prefixes share the suffix mkdtemp chose, so ".staging-abc123" becomes
// "release-abc123", switched to through the link ".current-abc123".
constexpr std::string_view kStagingPrefix = ".staging-";
constexpr std::string_view kLinkPrefix = ".current-";
constexpr std::string_view kReleasePrefix = "release-";
constexpr const char* kCurrent = "current";
constexpr const char* kSetAside = "set-aside";

bool sync_path(const fs::path& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd && fsync(fd.get()) == 0;
}

// symlink_status is used so that links are neither followed nor synced; a failed fsync or an
// iteration error fails the whole sync.
bool sync_tree(const fs::path& top) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const auto type = it->symlink_status(ec).type();
    if ((type == fs::file_type::regular || type == fs::file_type::directory) && !sync_path(it->path())) return false;
  }
  return !ec && sync_path(top);
}

// The folder directly in `root` that the link `name` names.
std::optional<fs::path> named_by(const fs::path& root, const char* link) {
  // Only a single name component is accepted, and it must name a real folder: "release-abc" gives
  // root/release-abc, while "", ".", "..", "../x", "/opt/x" or a link to a folder give nothing.
  std::error_code ec;
  const std::string name = fs::read_symlink(root / link, ec).string();
  if (ec || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  const fs::path dir = root / name;
  if (fs::symlink_status(dir, ec).type() != fs::file_type::directory) return std::nullopt;
  return dir;
}

}  // namespace

std::optional<fs::path> ReleaseStore::current() const { return named_by(root_, kCurrent); }

std::optional<fs::path> ReleaseStore::set_aside() const { return named_by(root_, kSetAside); }

// Only the release still named by "current" is moved; the rename replaces any earlier "set-aside"
// link in one step, and the root is synced so that the change survives a crash.
void ReleaseStore::set_aside(const fs::path& release) const {
  if (current() != release) return;
  UniqueFd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root && renameat(root.get(), kCurrent, root.get(), kSetAside) == 0) fsync(root.get());
}

std::expected<Staging, std::string> ReleaseStore::stage() const { return WorkFolder::make(root_, kStagingPrefix); }

std::expected<fs::path, std::string> ReleaseStore::commit(Staging staging) const {
  const std::string disk_error = "the update could not be written to disk: " + root_.string();
  if (!sync_tree(staging.path())) return std::unexpected(disk_error);
  // The suffix is the part of the staging name after ".staging-".
  const std::string suffix = staging.path().filename().string().substr(kStagingPrefix.size());
  const std::string name = std::string(kReleasePrefix) + suffix;
  const std::string link = std::string(kLinkPrefix) + suffix;

  UniqueFd root(open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A rename within one folder is atomic, so the release folder appears either whole or not at
  // all.
  if (!root || renameat(root.get(), staging.path().filename().c_str(), root.get(), name.c_str()) != 0)
    return std::unexpected(disk_error);
  // From here a failure drops the release, which "current" never named.
  staging.moved_to(root_ / name);
  // A leftover link of the same name would make symlinkat fail, so it is removed first and its
  // failure ignored.
  unlinkat(root.get(), link.c_str(), 0);
  // "current" is never written in place: the link is made under a temporary name and the root is
  // synced before the rename swaps it in.
  if (symlinkat(name.c_str(), root.get(), link.c_str()) != 0 || fsync(root.get()) != 0 ||
      renameat(root.get(), link.c_str(), root.get(), kCurrent) != 0) {
    unlinkat(root.get(), link.c_str(), 0);
    return std::unexpected(disk_error);
  }
  // The second sync makes the new "current" durable; its result is ignored because the switch has
  // already happened.
  fsync(root.get());
  return staging.keep();
}

// Unlocked staging folders are removed first, then every temporary ".current-" link.
void ReleaseStore::remove_abandoned() const {
  update_kit::remove_abandoned(root_, kStagingPrefix);
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    if (it->path().filename().string().starts_with(kLinkPrefix)) fs::remove(it->path(), ignored);
  }
}

void ReleaseStore::prune(const fs::path& keep) const {
  remove_abandoned();
  const auto current_dir = current();
  std::error_code ec;
  for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code same;
    // While no current release exists, comparing with the empty optional never matches, so every
    // release folder except keep is removed.
    const bool old_release = name.starts_with(kReleasePrefix) && it->path() != current_dir &&
                             !(!keep.empty() && fs::equivalent(it->path(), keep, same));
    std::error_code ignored;
    if (old_release) fs::remove_all(it->path(), ignored);
  }
  std::error_code ignored;
  // The "set-aside" link is removed once it no longer names a real folder in the root.
  if (!set_aside()) fs::remove(root_ / kSetAside, ignored);
}

}  // namespace update_kit
