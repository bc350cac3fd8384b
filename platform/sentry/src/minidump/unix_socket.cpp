/*
 * Creates and connects SOCK_SEQPACKET Unix sockets bound to abstract names, and reads the peer's
 * pid from a connected socket. listen_on and connect_to build the address from the name in the
 * same way, so a client reaches a listener only by passing the identical name. Every descriptor
 * made here is close-on-exec.
 */
#include "unix_socket.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace sentry::minidump {
namespace {

constexpr std::size_t kMaxName = 100;

// The length covers the family field, the leading NUL and the name bytes with no terminator,
// because abstract names are matched on exactly those bytes. For example, "ab" gives
// offsetof(sun_path) + 3.
socklen_t abstract_address(std::string_view name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // A leading NUL puts the name in the abstract namespace.
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

}  // namespace

bool valid_socket_name(std::string_view name) {
  return !name.empty() && name.size() <= kMaxName && std::ranges::all_of(name, [](unsigned char c) {
    return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
  });
}

std::expected<int, std::string> listen_on(std::string_view name) {
  sockaddr_un address;
  const auto length = abstract_address(name, address);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("cannot create a socket: ") + std::strerror(errno));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0) {
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    return std::unexpected("cannot listen on socket " + std::string(name) + ": " + std::strerror(error));
  }
  return fd;
}

std::expected<int, int> connect_to(std::string_view name) {
  sockaddr_un address;
  const auto length = abstract_address(name, address);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(errno);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

pid_t peer_pid(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // SO_PEERCRED reports the peer's credentials as they were when the connection was made.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return -1;
  return credentials.pid;
}

}  // namespace sentry::minidump
