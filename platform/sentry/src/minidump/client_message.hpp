#pragma once
// The dump server's reading of what its client sends on the socket.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>

#include "protocol.hpp"

namespace sentry::minidump {

// One message as it came off the socket: a crash hand-off of `application`,
// or nothing for anything else.
std::optional<CrashMessage> read_crash_message(std::span<const std::uint8_t> bytes, pid_t application);

}  // namespace sentry::minidump
