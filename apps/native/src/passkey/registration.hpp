#pragma once
// Creating a passkey with the PRF extension through the Windows WebAuthn API.
#include <expected>
#include <string>

#include "passkey/request.hpp"
#include "webauthn/api.hpp"

namespace tessavondri::passkey {

// RegistrationResponseJSON for PublicKeyCredentialCreationOptionsJSON. Blocks
// for the whole Windows prompt, which is attached to `window`.
std::expected<Json, std::string> register_passkey(const webauthn::Api& api, webauthn::HWND window,
                                                  const Json& options);

// WebAuthNAuthenticatorMakeCredential; a failing HRESULT becomes the error text
// that carries its code. The attestation may be null.
std::expected<webauthn::WEBAUTHN_CREDENTIAL_ATTESTATION*, std::string> make_credential(
    const webauthn::Api& api, webauthn::HWND window, const webauthn::WEBAUTHN_RP_ENTITY_INFORMATION& rp,
    const webauthn::WEBAUTHN_USER_ENTITY_INFORMATION& user,
    const webauthn::WEBAUTHN_COSE_CREDENTIAL_PARAMETERS& parameters,
    const webauthn::WEBAUTHN_CLIENT_DATA& client_data,
    const webauthn::WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS& options);

}  // namespace tessavondri::passkey
