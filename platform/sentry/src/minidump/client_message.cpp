/*
 * Accepts a socket message only when it is exactly one CrashMessage in size, carries kCrashMagic
 * and names the expected application pid.
 */
#include "client_message.hpp"

#include <cstring>

namespace sentry::minidump {

std::optional<CrashMessage> read_crash_message(std::span<const std::uint8_t> bytes, pid_t application) {
  CrashMessage message;
  if (bytes.size() != sizeof message) return std::nullopt;
  std::memcpy(&message, bytes.data(), sizeof message);
  if (message.magic != kCrashMagic || message.pid != application) return std::nullopt;
  return message;
}

}  // namespace sentry::minidump
