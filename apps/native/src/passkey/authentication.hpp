#pragma once
// Signing in with a passkey and its PRF output through the Windows WebAuthn API.
#include <expected>
#include <string>

#include "passkey/request.hpp"
#include "webauthn/structures.hpp"

namespace tessavondri::passkey {

// AuthenticationResponseJSON for PublicKeyCredentialRequestOptionsJSON. Blocks
// for the whole Windows prompt, which is attached to `window`.
std::expected<Json, std::string> authenticate_passkey(webauthn::HWND window, const Json& options);

}  // namespace tessavondri::passkey
