#pragma once
// The passkey commands a page calls: the capability query, and registration
// and authentication, which run their ceremony on the blocking-work pool. All
// three use the program's table, webauthn::system_api().
#include <expected>
#include <string>

#include "passkey/capabilities.hpp"
#include "passkey/request.hpp"
#include "webauthn/types.hpp"
#include "webview/invoke.hpp"

namespace tessavondri::passkey {

// Called by the dispatcher inside a runtime task; each replies through the
// invocation's resolver once the ceremony has ended.
Json windows_passkey_capabilities();
void windows_passkey_register(webview::Invocation inv);
void windows_passkey_authenticate(webview::Invocation inv);

// The blocking-pool jobs: the ceremony's result, unchanged.
std::expected<Json, std::string> run_registration_job(Json options, webauthn::HWND window);
std::expected<Json, std::string> run_authentication_job(Json options, webauthn::HWND window);

}  // namespace tessavondri::passkey
