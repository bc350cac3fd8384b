#pragma once
// What the application and its dump server say to each other over their
// socket (SOCK_SEQPACKET, so every message arrives whole).
#include <sys/types.h>
#include <sys/ucontext.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

namespace sentry::minidump {

inline constexpr std::uint32_t kPingMagic = 0x50494e47;   // keep-alive
inline constexpr std::uint32_t kCrashMagic = 0x43525348;  // a crash hand-off
inline constexpr std::uint32_t kAckMagic = 0x41434b44;    // the dump is taken

inline constexpr std::chrono::milliseconds kKeepAliveInterval{1000};
// A client silent this long is gone.
inline constexpr std::chrono::milliseconds kSilenceLimit{5000};
// How long a crashing process waits for the server before it dies anyway; it
// covers a server that is still starting on a loaded machine.
inline constexpr std::chrono::milliseconds kHandOffLimit{10000};
// The application hands its server the listening socket as this descriptor.
inline constexpr int kInheritedListener = 3;

struct Ping {
  std::uint32_t magic = kPingMagic;
};

struct Ack {
  std::uint32_t magic = kAckMagic;
};

// The application's release-health session as it stood at the crash.
struct SessionState {
  std::uint32_t open = 0;  // 0: none, or already ended
  std::uint32_t errors = 0;
  std::uint32_t init_delivered = 0;
  std::uint32_t reserved = 0;
  std::int64_t started_us = 0;  // since the epoch
  char sid[36] = {};
};

// The crashing thread's state as the kernel gave it to the signal handler.
struct CrashMessage {
  std::uint32_t magic = kCrashMagic;
  std::int32_t pid = 0;
  std::int32_t tid = 0;
  std::int32_t signal = 0;
  std::int32_t code = 0;
  std::uint32_t has_float_state = 0;
  std::uint64_t fault_address = 0;
  std::uint64_t gregs[NGREG] = {};
  std::uint8_t float_state[512] = {};  // the FXSAVE area
  SessionState session;
};

using ClientMessage = std::variant<Ping, CrashMessage>;

// One message from the application as it came off the socket.
std::expected<ClientMessage, std::string> parse_client_message(std::span<const std::byte> bytes);

}  // namespace sentry::minidump
