/*
 * Keeps crash dumps in a private "Crashes" folder and uses flock locks to keep dump servers apart.
 * DumpFolder holds the folder's descriptor, and all file work is done relative to it. store writes
 * a ".part" file, locks it and renames it to ".dmp". claim_leftovers locks old dumps, deletes
 * parts nobody holds and prunes all dumps beyond keep. Each StoredDump owns its locked descriptor
 * and its own dup of the folder descriptor, so the lock lasts as long as the dump and remove()
 * needs no DumpFolder.
 */
#include "dump_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "sentry/event.hpp"

namespace sentry::minidump {
namespace {

constexpr std::string_view kFolderName = "Crashes";
constexpr std::string_view kDumpSuffix = ".dmp";
constexpr std::string_view kPartSuffix = ".part";

std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(error);
}

// Retries on EINTR and loops over short writes; a zero or failed write returns false.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

// Opens a file of the folder and takes its lock; -1 when it is not a plain
// file or another server holds it.
int claim(int folder, const char* name) {
  // O_NONBLOCK keeps a FIFO from blocking the open, and O_NOFOLLOW refuses a symlink placed in the
  // folder.
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  // LOCK_NB makes a file locked by another server fail at once instead of waiting.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// The folder descriptor is duplicated so the dump holds its own handle to it.
StoredDump::StoredDump(int folder, int fd, std::string name) : folder_(::dup(folder)), fd_(fd), name_(std::move(name)) {}

// Closing fd_ releases the flock, so another server can then claim the file.
StoredDump::~StoredDump() {
  ::close(fd_);
  if (folder_ >= 0) ::close(folder_);
}

std::expected<std::string, std::string> StoredDump::read() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return std::unexpected("cannot read " + name_ + ": " + std::strerror(errno));
  // Sized from fstat, then filled with pread from offset 0; if a read fails or the file shrinks,
  // the bytes read so far are kept.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto got = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Unlinks by name only; the descriptor and its lock stay until destruction.
void StoredDump::remove() const { ::unlinkat(folder_, name_.c_str(), 0); }

std::expected<DumpFolder, std::string> DumpFolder::open(const std::filesystem::path& parent) {
  const auto path = parent / kFolderName;
  std::error_code ignored;
  // Errors here are ignored; the mkdir below reports any real failure.
  std::filesystem::create_directories(parent, ignored);
  // EEXIST is accepted because the owner and mode checks below decide whether an existing folder
  // can be used.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(failure("cannot create", path, errno));
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return std::unexpected(errno == ELOOP || errno == ENOTDIR ? path.string() + " is not a folder of its own"
                                                             : failure("cannot open", path, errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
    ::close(fd);
    return std::unexpected(path.string() + " belongs to another user");
  }
  // A folder left by an older version may be readable by others.
  if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(failure("cannot make private", path, error));
  }
  return DumpFolder(fd, path);
}

DumpFolder::~DumpFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from object gets fd -1, so its destructor closes nothing.
DumpFolder::DumpFolder(DumpFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

std::expected<std::shared_ptr<StoredDump>, std::string> DumpFolder::store(std::string_view bytes) const {
  // A fresh UUID stem makes clashes unlikely, and O_EXCL refuses a clash instead of overwriting.
  const auto stem = new_uuid();
  const auto part = stem + std::string(kPartSuffix);
  const auto name = stem + std::string(kDumpSuffix);
  const int fd = ::openat(fd_, part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(failure("cannot write", path_ / part, errno));
  ::flock(fd, LOCK_EX);
  // The rename makes the dump appear as .dmp only after every byte is written; on failure the part
  // is unlinked.
  if (!write_all(fd, bytes) || ::renameat(fd_, part.c_str(), fd_, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(fd_, part.c_str(), 0);
    ::close(fd);
    return std::unexpected(failure("cannot write", path_ / name, error));
  }
  return std::make_shared<StoredDump>(fd_, fd, name);
}

std::vector<std::shared_ptr<StoredDump>> DumpFolder::claim_leftovers(std::size_t keep) const {
  struct Found {
    std::shared_ptr<StoredDump> dump;
    timespec modified;
  };
  std::vector<Found> found;
  // fdopendir takes over its descriptor, so it gets a dup and fd_ stays open after closedir.
  const int listing = ::dup(fd_);
  DIR* dir = listing < 0 ? nullptr : ::fdopendir(listing);
  if (dir == nullptr) {
    if (listing >= 0) ::close(listing);
    return {};
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const bool dump = name.ends_with(kDumpSuffix);
    // A part nobody holds is what a server that died while writing left.
    if (!dump && !name.ends_with(kPartSuffix)) continue;
    const int fd = claim(fd_, entry->d_name);
    if (fd < 0) continue;
    if (!dump) {
      ::unlinkat(fd_, entry->d_name, 0);
      ::close(fd);
      continue;
    }
    struct stat info {};
    ::fstat(fd, &info);
    found.push_back({std::make_shared<StoredDump>(fd_, fd, std::string(name)), info.st_mtim});
  }
  ::closedir(dir);
  // Newest first by modification time, down to the nanosecond.
  std::ranges::sort(found, [](const Found& a, const Found& b) {
    return std::pair(a.modified.tv_sec, a.modified.tv_nsec) > std::pair(b.modified.tv_sec, b.modified.tv_nsec);
  });
  std::vector<std::shared_ptr<StoredDump>> kept;
  // e.g. keep 2 with five dumps: the two newest come back still locked; the other three are
  // unlinked, and their locks go when found is destroyed.
  for (auto& item : found) {
    if (kept.size() < keep) {
      kept.push_back(std::move(item.dump));
    } else {
      item.dump->remove();
    }
  }
  return kept;
}

}  // namespace sentry::minidump
