#pragma once
#include <string_view>
#include <vector>

namespace webview {

// The global API scripts pages receive: the framework's core script, which sets
// window.__WEBVIEW__, then one per plug-in (dialog, http, opener, os,
// ota-updater, process, updater), each adding its read-only member.
std::vector<std::string_view> global_api_scripts();

}  // namespace webview
