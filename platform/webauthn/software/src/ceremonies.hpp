/*
 * The software ceremonies, frees and plug-in functions, with Windows WebAuthn signatures so that
 * one set of functions fills both the in-process table and the DLL exports. Each result handed out
 * through `result` must go back through the matching free function, which the counters track.
 */
#pragma once
#include <cstdint>

#include "webauthn/api.hpp"

namespace webauthn::software {

HRESULT make_credential(HWND window, const WEBAUTHN_RP_ENTITY_INFORMATION* rp,
                        const WEBAUTHN_USER_ENTITY_INFORMATION* user,
                        const WEBAUTHN_COSE_CREDENTIAL_PARAMETERS* parameters,
                        const WEBAUTHN_CLIENT_DATA* client_data,
                        const WEBAUTHN_AUTHENTICATOR_MAKE_CREDENTIAL_OPTIONS* options,
                        WEBAUTHN_CREDENTIAL_ATTESTATION** result);

HRESULT get_assertion(HWND window, LPCWSTR rp_id, const WEBAUTHN_CLIENT_DATA* client_data,
                      const WEBAUTHN_AUTHENTICATOR_GET_ASSERTION_OPTIONS* options,
                      WEBAUTHN_ASSERTION** result);

// The plug-in authenticator functions; `state` receives 1 (enabled).
HRESULT plugin_get_authenticator_state(const GUID* class_id, std::int32_t* state);
// The outcome comes from the settings' PluginScript, and each call is logged with its class id.
HRESULT plugin_remove_all_credentials(const GUID* class_id);
HRESULT plugin_remove_authenticator(const GUID* class_id);

// These calls also accept pointers that were never handed out; such pointers are counted rather
// than freed.
void free_credential_attestation(WEBAUTHN_CREDENTIAL_ATTESTATION* attestation);
void free_assertion(WEBAUTHN_ASSERTION* assertion);

}  // namespace webauthn::software
