#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace sentry {

// Lower-case hex, two digits a byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace sentry
