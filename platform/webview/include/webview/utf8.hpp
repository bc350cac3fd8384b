#pragma once
#include <string>
#include <string_view>

namespace webview {

// Replaces every byte sequence that is not valid UTF-8 by U+FFFD.
std::string to_valid_utf8(std::string_view in);

}  // namespace webview
