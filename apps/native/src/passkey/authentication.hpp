#pragma once
// Signing in with a passkey and its PRF output through the Windows WebAuthn API.
#include <expected>
#include <string>

#include "passkey/request.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey {

// AuthenticationResponseJSON for PublicKeyCredentialRequestOptionsJSON. Blocks
// for the whole Windows prompt, which is attached to `window`.
std::expected<Json, std::string> authenticate_passkey(const webauthn::Api& api, webauthn::HWND window,
                                                      const Json& options);

}  // namespace tessavondri::passkey
