#pragma once
#include <expected>
#include <string>

#include "webview/app.hpp"

namespace tessavondri {

// Runs once on the main thread when the app is set up: starts the legacy
// clean-up in the background and shrinks the window `main` to its monitor's
// work area where it is larger. Never fails, so it never stops start-up.
std::expected<void, std::string> on_setup(webview::AppHandle app);

}  // namespace tessavondri
