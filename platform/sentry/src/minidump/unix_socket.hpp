#pragma once
// Abstract-namespace Unix sockets: named, but nothing is left on disk.
#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace sentry::minidump {

// Names are 1 to 100 characters of [A-Za-z0-9._-].
bool valid_socket_name(std::string_view name);

std::expected<int, std::string> listen_on(std::string_view name);
// The errno of a failed attempt, so callers can tell "not there yet" apart.
std::expected<int, int> connect_to(std::string_view name);
// The process id of the socket's peer, or -1.
pid_t peer_pid(int fd);

}  // namespace sentry::minidump
