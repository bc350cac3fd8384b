/*
 * Checks one datagram from the application and turns it into a Ping or a CrashMessage. The first
 * four bytes pick the kind, and the total size must then match that struct exactly. A crash
 * message must also name a positive process and thread and carry a well-formed session before it
 * is accepted.
 */
#include "protocol.hpp"

#include <cstring>

namespace sentry::minidump {
namespace {

// True only for 36 characters laid out as a lower-case hyphenated UUID: dashes at 8, 13, 18 and 23
// and lower-case hex digits elsewhere, so upper-case hex fails.
bool is_session_id(const char (&sid)[36]) {
  for (std::size_t i = 0; i < sizeof sid; ++i) {
    const char c = sid[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::expected<ClientMessage, std::string> parse_client_message(std::span<const std::byte> bytes) {
  std::uint32_t magic = 0;
  if (bytes.size() < sizeof magic) return std::unexpected("a message of " + std::to_string(bytes.size()) + " bytes");
  std::memcpy(&magic, bytes.data(), sizeof magic);
  if (magic == kPingMagic) {
    if (bytes.size() != sizeof(Ping)) return std::unexpected(std::string("a keep-alive of the wrong size"));
    return Ping{};
  }
  if (magic != kCrashMagic) return std::unexpected(std::string("a message of unknown kind"));
  if (bytes.size() != sizeof(CrashMessage)) return std::unexpected(std::string("a crash message of the wrong size"));
  CrashMessage crash;
  std::memcpy(&crash, bytes.data(), sizeof crash);
  if (crash.pid <= 0 || crash.tid <= 0) return std::unexpected(std::string("a crash message without a process"));
  // Both flags are encoded as 0 or 1, so any other value is rejected as a corrupt message.
  if (crash.session.open > 1 || crash.session.init_delivered > 1) {
    return std::unexpected(std::string("a crash message with a malformed session"));
  }
  if (crash.session.open == 1 && !is_session_id(crash.session.sid)) {
    return std::unexpected(std::string("a crash message with a malformed session id"));
  }
  return crash;
}

}  // namespace sentry::minidump
