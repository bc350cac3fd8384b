/*
 * Makes a folder with a random name and holds an flock on a descriptor for it for as long as the
 * WorkFolder lives. remove_abandoned tries the same lock without waiting and removes only folders
 * whose lock it gets. The destructor removes the tree unless keep or a move has emptied the path,
 * and moved_to lets a renamed folder still be removed on failure. The lock belongs to the open
 * folder, not to its name, so it still holds after a rename.
 */
#include "update_kit/work_folder.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace update_kit {
namespace fs = std::filesystem;
namespace {

// O_NOFOLLOW keeps a link that carries the prefix from being opened as a folder.
UniqueFd open_folder(const fs::path& path) {
  return UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

}  // namespace

std::expected<WorkFolder, std::string> WorkFolder::make(const fs::path& parent, std::string_view prefix) {
  const std::string failed = "the update folder could not be made: " + parent.string() + ": ";
  std::error_code ec;
  // The parent's ancestors are made with default permissions and the parent itself with 0700;
  // EEXIST is accepted when another process made it first.
  if (!fs::is_directory(parent, ec)) {
    fs::create_directories(parent.parent_path(), ec);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failed + std::strerror(errno));
  }
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::unexpected(failed + std::strerror(errno));
  UniqueFd lock = open_folder(pattern);
  struct stat held {}, named {};
  // Another process's clean-up may take the folder before it is locked.
  if (!lock || flock(lock.get(), LOCK_EX | LOCK_NB) != 0 || fstat(lock.get(), &held) != 0 ||
      stat(pattern.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
    const int error = errno;
    fs::remove_all(pattern, ec);
    return std::unexpected(failed + std::strerror(error ? error : EEXIST));
  }
  return WorkFolder(fs::path(pattern), std::move(lock));
}

WorkFolder::WorkFolder(WorkFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), lock_(std::move(other.lock_)) {}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

// Only removal is turned off; the lock stays held until the object is destroyed.
fs::path WorkFolder::keep() { return std::exchange(path_, {}); }

void remove_abandoned(const fs::path& parent, std::string_view prefix) {
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    // A live owner holds the lock (open descriptions lock apart, so this
    // holds within one process too); a dead one released it.
    UniqueFd folder = open_folder(it->path());
    std::error_code ignored;
    // A name that cannot be opened as a folder is removed when it is a file or a link; a real
    // folder that fails to open is kept.
    if (!folder) {
      if (!fs::is_directory(fs::symlink_status(it->path(), ignored))) fs::remove(it->path(), ignored);
      continue;
    }
    // The lock is granted only when no other open description holds it, and it is released when
    // folder closes after the removal.
    if (flock(folder.get(), LOCK_EX | LOCK_NB) == 0) fs::remove_all(it->path(), ignored);
  }
}

}  // namespace update_kit
