#pragma once
// Marks a file or folder immutable, which even root cannot delete or write
// through; cleared again when the guard goes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace tessavondri::testing {

class ImmutableFlag {
 public:
  // Null where the file system or the process's privileges do not allow it.
  static std::unique_ptr<ImmutableFlag> set(const std::filesystem::path& path) {
    if (!change(path, true)) return nullptr;
    return std::unique_ptr<ImmutableFlag>(new ImmutableFlag(path));
  }
  ~ImmutableFlag() { change(path_, false); }
  ImmutableFlag(const ImmutableFlag&) = delete;
  ImmutableFlag& operator=(const ImmutableFlag&) = delete;

 private:
  explicit ImmutableFlag(std::filesystem::path path) : path_(std::move(path)) {}

  static bool change(const std::filesystem::path& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path path_;
};

}  // namespace tessavondri::testing
