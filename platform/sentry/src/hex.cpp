/*
 * Encodes each byte as two lower-case hex digits, high nibble first: 0xA5 becomes "a5".
 */
#include "hex.hpp"

#include <string_view>

namespace sentry {

std::string to_hex(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0f];
  }
  return out;
}

}  // namespace sentry
