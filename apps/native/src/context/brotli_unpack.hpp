#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessavondri {

// The complete content of one brotli stream, or nothing when it does not decode.
std::optional<std::vector<std::uint8_t>> brotli_unpack(std::span<const std::uint8_t> stream);

}  // namespace tessavondri
