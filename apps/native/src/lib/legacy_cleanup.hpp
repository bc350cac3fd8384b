#pragma once
#include <string_view>

#include "system/system_library.hpp"
#include "webview/app.hpp"

namespace tessavondri {

// Empty; its existence alone means the clean-up is done.
inline constexpr std::string_view kCleanupMarkerName = "legacy-cleanup-v1";

// Removes what an older build left behind, once per user: resolves the
// folders anew, does nothing when the marker exists, otherwise runs every step
// and writes the marker only when all of them succeeded. Reports through one
// "legacy cleanup: " line on standard error, or none when already done.
// webauthn.dll comes from `load_library` and is freed when its step ends.
void run_legacy_cleanup(webview::AppHandle app,
                        const sys::SystemLibraryLoader& load_library = sys::load_system_library);

}  // namespace tessavondri
