#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessavondri {

inline constexpr std::uint32_t kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = std::size_t{kWindowIconSide} * kWindowIconSide * 4;

// icons/32x32.png decoded when the program is built: rows top first, R G B A.
std::span<const std::uint8_t, kWindowIconBytes> window_icon_pixels();

}  // namespace tessavondri
