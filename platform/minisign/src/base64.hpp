#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace minisign::detail {

// Standard Base64 with padding; anything else is refused.
std::expected<std::string, std::string> base64_decode(std::string_view text);

// The line at `index` (0-based) of `text`, without its "\n" or "\r\n".
std::string_view line_at(std::string_view text, std::size_t index);

}  // namespace minisign::detail
