#pragma once
#include "webview/config.hpp"

namespace tessavondri {

inline constexpr std::string_view kDevUrl = "http://127.0.0.1:3000/";

// The window `main`; every field not set here keeps the framework's default.
webview::WindowConfig main_window_config();

// The whole application configuration, value by value. Throws when a built-in
// value does not parse.
webview::Config build_config();

}  // namespace tessavondri
