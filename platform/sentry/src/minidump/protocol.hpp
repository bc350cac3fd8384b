#pragma once
// What the application and its dump server say to each other over their
// socket (SOCK_SEQPACKET, so every message arrives whole).
#include <sys/types.h>
#include <sys/ucontext.h>

#include <chrono>
#include <cstdint>

namespace sentry::minidump {

inline constexpr std::uint32_t kPingMagic = 0x50494e47;   // keep-alive
inline constexpr std::uint32_t kCrashMagic = 0x43525348;  // a crash hand-off
inline constexpr std::uint32_t kAckMagic = 0x41434b44;    // the dump is taken

inline constexpr std::chrono::milliseconds kKeepAliveInterval{1000};
// A client silent this long is gone.
inline constexpr std::chrono::milliseconds kSilenceLimit{5000};
// How long a crashing process waits for the server before it dies anyway.
inline constexpr std::chrono::milliseconds kHandOffLimit{5000};
// How long the application tries to reach a freshly started server.
inline constexpr std::chrono::milliseconds kConnectLimit{5000};

struct Ping {
  std::uint32_t magic = kPingMagic;
};

struct Ack {
  std::uint32_t magic = kAckMagic;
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
};

}  // namespace sentry::minidump
