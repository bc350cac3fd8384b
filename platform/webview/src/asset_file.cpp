/*
 * Holds an asset either as bytes in memory or as an open file descriptor with a recorded size, and
 * reads the file form at an offset. An AssetFile owns its descriptor: a move hands it over and
 * leaves the source at -1 with size 0, and the destructor or a move-assignment closes it.
 * body_size and read_whole let callers treat both forms alike; read_whole copies in-memory bytes,
 * or reads the whole file in one read_at call.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "webview/assets.hpp"

namespace webview {

AssetFile::AssetFile(AssetFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

AssetFile& AssetFile::operator=(AssetFile&& other) noexcept {
  if (this != &other) {
    // Closes this object's own descriptor before taking the other's, so assigning over an open
    // file does not leak it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

AssetFile::~AssetFile() {
  if (fd_ >= 0) ::close(fd_);
}

// pread, not a shared file position, so that readers on several threads
// never disturb one another.
std::expected<std::size_t, std::string> AssetFile::read_at(std::uint64_t offset, std::span<std::uint8_t> into) const {
  // An offset at or past the end reads nothing rather than failing.
  if (offset >= size_) return 0;
  // Clamps to what is left: with size 100, offset 90 and a 32-byte span, want is 10.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size_ - offset));
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(fd_, into.data() + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      const int error = errno;
      // A read interrupted by a signal is retried for the same remaining range.
      if (error == EINTR) continue;
      return std::unexpected(std::string("the file cannot be read: ") + std::strerror(error));
    }
    // A zero return before want bytes means the file is shorter than its recorded size.
    if (n == 0) return std::unexpected(std::string("the file ended before its length"));
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::uint64_t body_size(const AssetBody& body) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&body)) return bytes->size();
  return std::get<AssetFile>(body).size();
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole(const AssetBody& body) {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&body)) return *bytes;
  const auto& file = std::get<AssetFile>(body);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
  // Either fills every byte or fails, because at offset 0 want equals the file size.
  auto read = file.read_at(0, bytes);
  if (!read) return std::unexpected(read.error());
  return bytes;
}

}  // namespace webview
