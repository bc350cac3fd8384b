#pragma once
#include <string_view>

namespace webview {

// The installer kind the program file was packaged for ("NSS" for NSIS).
std::string_view bundle_type();

}  // namespace webview
