/*
 * Records the calling thread's stack as up to 128 return addresses, emitted oldest first. Index 0,
 * the frame of this function itself, is dropped; noinline keeps that frame its own.
 */
#include "stacktrace.hpp"

#include <execinfo.h>

#include <array>
#include <cstdint>
#include <cstdio>

namespace sentry {

[[gnu::noinline]] nlohmann::json current_stacktrace() {
  std::array<void*, 128> addresses{};
  const int count = ::backtrace(addresses.data(), static_cast<int>(addresses.size()));
  auto frames = nlohmann::json::array();
  for (int i = count - 1; i >= 1; --i) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(addresses[static_cast<std::size_t>(i)])));
    frames.push_back({{"instruction_addr", text}});
  }
  // Every address backtrace() gives is a return address.
  return {{"frames", std::move(frames)}, {"instruction_addr_adjustment", "all"}};
}

}  // namespace sentry
