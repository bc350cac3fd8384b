#pragma once
// The app's own origin: a custom scheme that WebKit treats as secure.
#include <string>
#include <string_view>

namespace webview::gtk {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

// The address a window opens for its configured url: an absolute URL as it
// stands, anything else as a path of the app's origin.
std::string page_address(std::string_view url);

// True when `uri` is an address of the app's own scheme.
bool is_app_address(std::string_view uri);

}  // namespace webview::gtk
