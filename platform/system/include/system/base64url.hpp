#pragma once
// Unpadded base64url (RFC 4648 section 5). Decoding accepts only the canonical
// form of a byte string: no "=", no other alphabet, no white space, no dangling
// character and no set bits after the last whole byte.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sys {

std::string base64url_encode(std::span<const std::uint8_t> bytes);

// The error says why the text was refused, for diagnostics.
std::expected<std::vector<std::uint8_t>, std::string> base64url_decode(std::string_view text);

}  // namespace sys
