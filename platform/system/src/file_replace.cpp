#include "system/file_replace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

namespace sys {
namespace {

std::unexpected<std::string> system_error(int error) {
  return std::unexpected(std::system_category().message(error));
}

std::filesystem::path resolved_target(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
  auto target = std::filesystem::canonical(path, error);
  // A dangling link is replaced by the new file itself.
  return error ? path : target;
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix;
  for (int i = 0; i < 8; ++i) suffix.push_back(kAlphabet[pick(generator)]);
  return suffix;
}

struct TemporaryFile {
  std::filesystem::path path;
  int fd = -1;
};

// Mode 0666 lets the umask and the folder's default ACL shape a new file the
// way a plain create would. The error is errno.
std::expected<TemporaryFile, int> create_temporary_beside(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = folder / ("." + target.filename().string() + "." + random_suffix() + ".tmp");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return TemporaryFile{std::move(candidate), fd};
    if (errno != EEXIST) return std::unexpected(errno);
  }
  return std::unexpected(EEXIST);
}

int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Everything between creating the temporary file and the rename; returns errno.
int fill(TemporaryFile& temporary, const struct stat* existing, std::string_view bytes) {
  if (existing != nullptr && ::fchmod(temporary.fd, existing->st_mode & 07777) != 0) return errno;
  if (int error = write_all(temporary.fd, bytes)) return error;
  if (::fsync(temporary.fd) != 0) return errno;
  const int fd = temporary.fd;
  temporary.fd = -1;
  if (::close(fd) != 0) return errno;
  return 0;
}

void discard(TemporaryFile& temporary) {
  if (temporary.fd >= 0) ::close(temporary.fd);
  ::unlink(temporary.path.c_str());
}

// Makes the rename itself durable; the content is already safe, so a failure
// here is not the caller's concern.
void sync_folder(const std::filesystem::path& target) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Truncate, write, flush: what a plain write does, for files a rename would
// change in more than their content. A device has nothing to flush.
std::expected<void, std::string> write_in_place(const std::filesystem::path& target, std::string_view bytes) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return system_error(errno);
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) return system_error(error);
  return {};
}

// A rename would split another name off the same file, or turn a device or
// other special file into a plain one.
bool rename_would_change_it(const struct stat& existing) { return !S_ISREG(existing.st_mode) || existing.st_nlink > 1; }

// The saving user, or a folder that hands its group to new files, would own
// the replacement.
bool owners_differ(const struct stat& existing, const struct stat& replacement) {
  return existing.st_uid != replacement.st_uid || existing.st_gid != replacement.st_gid;
}

// The folder refusing a new entry, or the rename, is no reason to refuse what
// a plain write allows.
bool refused_by_folder(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

}  // namespace

std::expected<void, std::string> replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path target = resolved_target(path);
  // The rename must not get round a file's own write protection.
  if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT) return system_error(errno);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && rename_would_change_it(existing)) return write_in_place(target, bytes);

  auto temporary = create_temporary_beside(target);
  if (!temporary) {
    if (refused_by_folder(temporary.error())) return write_in_place(target, bytes);
    return system_error(temporary.error());
  }
  struct stat replacement {};
  if (exists && (::fstat(temporary->fd, &replacement) != 0 || owners_differ(existing, replacement))) {
    discard(*temporary);
    return write_in_place(target, bytes);
  }
  if (int error = fill(*temporary, exists ? &existing : nullptr, bytes)) {
    discard(*temporary);
    return system_error(error);
  }
  if (::rename(temporary->path.c_str(), target.c_str()) != 0) {
    const int error = errno;
    discard(*temporary);
    if (exists && refused_by_folder(error)) return write_in_place(target, bytes);
    return system_error(error);
  }
  sync_folder(target);
  return {};
}

}  // namespace sys
