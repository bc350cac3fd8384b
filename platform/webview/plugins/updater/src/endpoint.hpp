#pragma once
#include <string>
#include <string_view>

namespace webview::plugins::updater {

// The operating system and processor names of the update server's paths.
std::string_view target_os();
std::string_view target_arch();

// `endpoint` with {{target}}, {{arch}} and {{current_version}} replaced, also
// where they stand percent-encoded.
std::string expand_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                            std::string_view current_version);

}  // namespace webview::plugins::updater
